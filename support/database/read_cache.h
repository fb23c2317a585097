// vqReadCache: the stretches of one database file that its object has read, kept so that reading
// them again costs no system call. A walk in key order reads records and pages scattered over the
// file; from the cache most of them come from memory. A stretch missing is read a whole chunk at a
// time; while the whole file fits the cache, the chunks after it come in the same read (all of
// them will be kept), and otherwise only the chunks asked for (most would be let go unused).
//
// Invariants:
//   1. The file is seen as chunks of kChunkSize bytes at multiples of kChunkSize; chunk n lives
//      only in slot n % kSlotCount (at most kCapacity bytes are held, allocated as the slots are
//      first used), so the chunks of a file no longer than kCapacity never displace each other.
//   2. A slot holds the first `valid` bytes of its chunk exactly as one read from the file gave
//      them (fewer than kChunkSize at the end of the file), patched by Update with bytes the
//      file was later found to hold (a write that reached it, a read of the file itself). A read
//      needing bytes past `valid` reads the chunk again.
//   3. Forget empties every slot at once (a new generation; no slot of an older one is used).
//      Its owner calls it whenever the file may hold what the cache does not: before a look at
//      the file's header, on open and close, and after a write that failed.
//   4. Reads longer than kMaxCachedRead go to the file directly and leave the cache as it was.
//
// Thread safety: none; the cache belongs to one database object, used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/platform/sys_file.h"

class vqReadCache {
 public:
  // One page of the system's file cache: a chunk missing costs one read of what it holds.
  static constexpr size_t kChunkSize = 4096;
  static constexpr size_t kSlotCount = 2048;
  // Most bytes one cache holds: 8 MiB.
  static constexpr size_t kCapacity = kSlotCount * kChunkSize;
  static constexpr size_t kMaxCachedRead = 2 * kChunkSize;
  // Chunks read at once while the file fits the cache: the aligned group of the first one missing.
  static constexpr size_t kReadAheadChunks = 8;

  vqReadCache() = default;
  vqReadCache(const vqReadCache&) = delete;
  vqReadCache& operator=(const vqReadCache&) = delete;

  // Copies the `length` bytes at `address` of `file` into `buffer`, from the slots where they are
  // held and from the file (whole chunks, kept) where not. `fileSize` is the length of the file
  // as its owner knows it: while it is at most kCapacity, a read also brings the chunks after the
  // ones asked for. Returns true when all `length` bytes were had; false when the file ends before
  // them or a read fails (the buffer's contents are then undefined, the slots hold only what was
  // read whole).
  // REQUIRES: `file` is open; `buffer` has room for `length` bytes.
  [[nodiscard]] bool Read(SysFileCell* file, void* buffer, size_t length, uint64_t address,
                          uint64_t fileSize);

  // Records that the file holds `data` at `address` (just written there, or just read from the
  // file itself): the slots holding any of those `length` bytes take them.
  void Update(const void* data, size_t length, uint64_t address);

  // Empties every slot (memory is kept for reuse).
  void Forget() { ++generation_; }
  // Changes whenever the cache is emptied: what was read before a change of it is not to be used
  // after it.
  uint64_t Generation() const { return generation_; }
  // Empties every slot and gives the memory back.
  void Release();

 private:
  struct Slot {
    std::unique_ptr<uint8_t[]> bytes;
    uint64_t chunk = 0;
    uint64_t generation = 0;  // the slot holds chunk `chunk` only while this is generation_
    size_t valid = 0;
  };

  // The slot holding chunk `chunk` with at least `needed` valid bytes, or null.
  Slot* Held(uint64_t chunk, size_t needed);
  // The slot of chunk `chunk`, emptied, with memory for a chunk; null when memory cannot be had.
  Slot* SlotFor(uint64_t chunk);
  // Reads chunks `from` to `to` from `file`, no further than byte `end`, in one read (one at a
  // time without memory for it) and keeps every one it had bytes for. No failure: a chunk not had
  // is simply not held.
  void Fill(SysFileCell* file, uint64_t from, uint64_t to, uint64_t end);
  // Keeps `got` bytes (at most a chunk) just read from the file as chunk `chunk`.
  void Keep(uint64_t chunk, const uint8_t* bytes, size_t got);

  std::unique_ptr<Slot[]> slots_;
  // The most chunks one Fill reads: a group, and a read that runs on into the next one.
  static constexpr size_t kFillChunks = kReadAheadChunks + kMaxCachedRead / kChunkSize;
  std::unique_ptr<uint8_t[]> readAhead_;  // room for kFillChunks chunks
  uint64_t generation_ = 1;
};
