// vqReadCache: the stretches of one database file that its object has read, kept so that reading
// them again costs no system call. A walk in key order reads records and pages scattered over the
// file; from the cache most of them come from memory. A stretch missing is read a whole chunk at a
// time; while all the file's chunks can be held, the chunks around it come in the same read (all
// of them will be kept), and otherwise only the chunks asked for (most would be let go unused).
// Records are mostly fields padded with zeros, so chunks are held packed: without their runs of
// zeros, which lets the cache hold about four times the file it would hold as it is.
//
// Invariants:
//   1. The file is seen as chunks of kChunkSize bytes at multiples of kChunkSize; chunk n lives
//      only in slot n % kSlotCount, so the chunks of a file no longer than kSlotCount chunks never
//      displace each other.
//   2. A slot holds the first `valid` bytes of its chunk, packed, exactly as one read from the file
//      gave them (fewer than kChunkSize at the end of the file), patched by Update with bytes the
//      file was later found to hold (a write that reached it, a read of the file itself). A read
//      needing bytes past `valid` reads the chunk again.
//   3. The packed chunks take at most kCapacity bytes (with their allocations); a chunk that does
//      not fit lets go of chunks not read since they came in or since the clock hand last passed.
//   4. Forget empties every slot at once (a new generation; no slot of an older one is used, and
//      its memory goes when the slot is next filled or passed by the hand). Its owner calls it
//      whenever the file may hold what the cache does not: before a look at the file's header, on
//      open and close, and after a write that failed.
//   5. Reads longer than kMaxCachedRead go to the file directly and leave the cache as it was.
//
// Thread safety: none; the cache belongs to one database object, used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "support/platform/sys_file.h"

class vqReadCache {
 public:
  // One page of the system's file cache: a chunk missing costs one read of what it holds.
  static constexpr size_t kChunkSize = 4096;
  // Chunks the slots reach at once: 64 MiB of file.
  static constexpr size_t kSlotCount = 16384;
  // Most bytes the held chunks take: 8 MiB.
  static constexpr size_t kCapacity = size_t{8} << 20;
  static constexpr size_t kMaxCachedRead = 2 * kChunkSize;
  // Chunks read at once while the file's chunks can all be held: the aligned group of the first
  // one missing.
  static constexpr size_t kReadAheadChunks = 8;

  vqReadCache() = default;
  ~vqReadCache() { Release(); }
  vqReadCache(const vqReadCache&) = delete;
  vqReadCache& operator=(const vqReadCache&) = delete;

  // Copies the `length` bytes at `address` of `file` into `buffer`, from the slots where they are
  // held and from the file (whole chunks, kept) where not. `fileSize` is the length of the file
  // as its owner knows it: while the slots reach the whole file and the cache has room, a read
  // also brings the chunks around the ones asked for. Returns true when all `length` bytes were
  // had; false when the file ends before them or a read fails (the buffer's contents are then
  // undefined, the slots hold only what was read whole).
  // REQUIRES: `file` is open; `buffer` has room for `length` bytes.
  [[nodiscard]] bool Read(SysFileCell* file, void* buffer, size_t length, uint64_t address,
                          uint64_t fileSize);

  // Records that the file holds `data` at `address` (just written there, or just read from the
  // file itself): the slots holding any of those `length` bytes take them.
  void Update(const void* data, size_t length, uint64_t address);

  // Empties every slot (memory is given back as the slots are reused).
  void Forget() { ++generation_; }
  // Changes whenever the cache is emptied: what was read before a change of it is not to be used
  // after it.
  uint64_t Generation() const { return generation_; }
  // Empties every slot and gives the memory back.
  void Release();
  // Bytes the held chunks take now, counted as for kCapacity.
  size_t BytesHeld() const { return bytes_; }

 private:
  // All zero bits is an empty slot (the table is calloc'd).
  struct Slot {
    uint8_t* packed = nullptr;  // malloc'd; null when the slot holds nothing
    uint32_t size = 0;          // bytes of `packed`
    uint32_t valid = 0;         // bytes of the chunk it stands for
    uint64_t chunk = 0;
    uint64_t generation = 0;  // the slot holds chunk `chunk` only while this is generation_
    bool used = false;        // read since it came in or since the clock hand last passed
  };

  // The slot holding chunk `chunk` with at least `needed` valid bytes, or null.
  Slot* Held(uint64_t chunk, size_t needed);
  // Holds the `got` bytes (at most a chunk) just had from the file as chunk `chunk`, packed. No
  // failure: without memory the chunk is simply not held.
  void Keep(uint64_t chunk, const uint8_t* bytes, size_t got);
  // Reads chunks `from` to `to` from `file`, no further than byte `end`, in one read and keeps
  // every one it had bytes for. No failure: a chunk not had is simply not held.
  void Fill(SysFileCell* file, uint64_t from, uint64_t to, uint64_t end);
  // True when a read should bring the chunks around the ones asked for.
  bool ReadsAhead(uint64_t fileSize) const;
  // Lets go of what `slot` holds.
  void Drop(Slot* slot);
  // Lets go of chunks until `size` more bytes fit; false when they cannot.
  [[nodiscard]] bool MakeRoom(size_t size);
  // The buffers of Fill and of packing; false when memory cannot be had.
  [[nodiscard]] bool HasBuffers();

  // The most chunks one Fill reads: a group, and a read that runs on into the next one.
  static constexpr size_t kFillChunks = kReadAheadChunks + kMaxCachedRead / kChunkSize;

  struct FreeSlots {
    void operator()(Slot* slots) const { std::free(slots); }
  };
  std::unique_ptr<Slot[], FreeSlots> slots_;
  std::unique_ptr<uint8_t[]> fillBuffer_;  // kFillChunks chunks
  std::unique_ptr<uint8_t[]> packBuffer_;  // a chunk packed at its largest, then a chunk
  size_t bytes_ = 0;
  size_t hand_ = 0;
  uint64_t generation_ = 1;
};
