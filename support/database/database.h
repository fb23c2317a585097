// vqDatabase: one file holding variable-sized blocks behind a fixed file header, a small heap on
// disk (layout in FORMAT.md, constants in format.h). Callers allocate a block and get the file
// address of its data, read and write bytes at addresses, and delete or remove blocks; freed blocks
// are chained and reused by later allocations.
//
// Invariants while open (checked when a header is loaded, kept by every change):
//   1. header size <= heap start <= free-space address <= kDbMaxFileAddress.
//   2. Blocks tile [heap start, free-space address): each starts with a valid block header whose
//      length is at least BlockOverhead().
//   3. The chain head is 0, kDbChainAbandoned, or the address of a freed block inside the heap.
//      A walk of the chain is bounded by the number of blocks the heap could hold and checks every
//      link and length; a chain that breaks a rule is abandoned, never followed.
//   4. All file access is positional (pread/pwrite at explicit addresses); the "current position"
//      of Read/Write/Seek/Tell is a member of this object, not the descriptor's.
//   5. Read and ReadBlockHeader are served from a cache of the stretches this object has read
//      (read_cache.h), which its own writes and ReadFromFile keep up to date. The cache is emptied whenever the
//      object looks at the file's header again (Open, Create, RefreshHeader, GetFreeSpace,
//      ReadFileHeader, ReadCounters, and so FindNextBlock), on Close and after a failed write:
//      a change made through another object or process is seen from the next such look on. Even
//      a rewrite in place, which leaves the header as it was, is seen then, since nothing held
//      from before the look is used after it. The allocator, DeleteBlock, Checksum, a verified
//      write, the block scan and ReadFromFile read the file itself.
//
// Thread safety: no lock; one object is used by one thread at a time. Several objects (or
// processes) may open the same file; GetFreeSpace and RefreshHeader re-read the header from disk
// (and empty the read cache, invariant 5).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/database/database_errors.h"
#include "support/database/format.h"
#include "support/database/read_cache.h"
#include "support/platform/positional_io.h"
#include "support/platform/sys_file.h"
#include "support/text/block_header.h"
#include "support/text/little_endian.h"

// The first 50 bytes of the file, as stored.
struct vqDatabaseHeader {
  vqInt64 chainHead;
  vqInt64 freeSpace;
  vqInt64 heapStart;
  vqInt64 highestBlock;
  char signature[kDbSignatureSize];
  char revision;
  vqInt64 version;
};
static_assert(sizeof(vqDatabaseHeader) == kDbBaseHeaderSize && alignof(vqDatabaseHeader) == 1);
// Every block opens with the shared block header.
static_assert(kDbBlockHeaderSize == kBlockHeaderSize && kDbCheckWord == kBlockCheckWord);

// Allocation strategies (the B-tree and the records always use first fit).
enum vqAllocStrategy : int {
  kAllocAppend = 0,    // always append at the free-space address
  kAllocBestFit = 1,   // reuse a freed block of exactly the size, else append
  kAllocFirstFit = 2,  // reuse the first freed block that fits exactly or can be split
};

// An address argument meaning "the current position".
inline constexpr uint64_t kDbCurrentPosition = ~uint64_t{0};
// Name held while no file is open.
inline constexpr char kDbClosedName[] = "closed.vqd";
// Longest file name held (bytes, without the terminator).
inline constexpr size_t kDbMaxNameLength = 1023;

class vqDatabase {
 public:
  // Closed: name "closed.vqd", no handle, error 0, flags 0, revision 'E'. No failure.
  vqDatabase();
  // Closes (see Close).
  virtual ~vqDatabase();
  vqDatabase(const vqDatabase&) = delete;
  vqDatabase& operator=(const vqDatabase&) = delete;

  // Creates (or truncates) `name` for reading and writing and writes a fresh header for a
  // static area of `staticSize` bytes. `revision`: 0 or ' ' = none, 'A'..'E' either case, else
  // 'E'. With `exclusive` an existing file is never touched: kFileExists. Returns 0 with the
  // object open; kCreateFile when the file cannot be created, kInvalidPath for a null or too long
  // name, kBadHeapStart for a static area beyond the address limit, a write code when the header
  // cannot be written (the object is then closed), or the error of closing the file that was
  // open. Calling thread only.
  [[nodiscard]] virtual vqDatabaseError Create(const char* name, uint64_t staticSize, char revision,
                                               bool exclusive = false);

  // Opens the existing file `name`, read-only or read/write, and loads its header. A file longer
  // than its free-space address gets the address moved to its length (written when writable);
  // a chain head outside the heap is abandoned. Returns 0 with the object open; otherwise the
  // object is closed and nothing was written to the file: kOpenFile (cannot open), kInvalidPath,
  // kBadFileHeader (shorter than its header), kWrongFileType (signature), kBadHeapStart,
  // kBadFreeSpace (inconsistent header), or the code of the repair's header write.
  [[nodiscard]] virtual vqDatabaseError Open(const char* name, bool writable);

  // Writes the header (when writable and it differs from the bytes last read from or written to
  // the file's header) and closes the file. A header this object has not changed is not written:
  // another writer of the file may have moved it on since. The handle is always released and the
  // object is closed afterwards. Returns 0, the header write's code, or kCloseFile.
  [[nodiscard]] virtual vqDatabaseError Close();

  // Closes the file without writing anything, for a file that its caller found unusable after
  // it was opened (so that a refused file is left byte for byte as it was). No failure.
  void Discard() { Release(); }

  // Writes the header and forces the file to disk (only when open and writable; else 0).
  // Returns 0, the header write's code, or kWriteFile when the flush fails.
  [[nodiscard]] virtual vqDatabaseError Flush();

  // Allocates a live block for `dataSize` bytes with `strategy` and returns its data address;
  // the position is left there. Returns 0 on failure with the code in LastError():
  // kCannotWrite (not open for writing), kBlockAllocation (the block length would exceed 32 bits
  // or the file the address limit), or a write code. On failure the free-space address, the
  // highest block and the counters are as before the call.
  [[nodiscard]] virtual uint64_t Allocate(uint32_t dataSize, int strategy);

  // Frees the live block whose data starts at `dataAddress`: status 'R' with `remove`, else 'D';
  // it goes to the head of the freed chain (unless the chain is abandoned). Returns true when
  // freed; false with kBadObjectAddress (not inside the heap), kSynchronization (no valid block
  // header there), kDeletedBlock (not live), kCannotWrite, or a read/write code.
  [[nodiscard]] bool DeleteBlock(uint64_t dataAddress, bool remove);
  [[nodiscard]] bool RemoveBlock(uint64_t dataAddress) { return DeleteBlock(dataAddress, true); }

  // Reads `length` bytes at `address` (kDbCurrentPosition: the current position), which then
  // moves past them; bytes read since the object last looked at the header may come from the read
  // cache (invariant 5). Returns 0; kNotReady (not open for reading) or kReadFile (short read; the
  // position is then unchanged).
  [[nodiscard]] vqDatabaseError Read(void* buffer, size_t length,
                                     uint64_t address = kDbCurrentPosition);

  // As Read, but from the file itself, never the read cache (which then takes the bytes read): for
  // a change that must decide on the bytes as they are on disk now.
  [[nodiscard]] vqDatabaseError ReadFromFile(void* buffer, size_t length,
                                             uint64_t address = kDbCurrentPosition);
  // Empties the read cache: every later Read sees the file as it is then. No failure.
  void ForgetReads() { cache_.Forget(); }
  // Changes whenever the read cache is emptied (invariant 5): a copy of file bytes an owner keeps
  // is to be let go when this differs from what it was when the bytes were read.
  uint64_t ReadGeneration() const { return cache_.Generation(); }
  // Bytes the read cache takes now (at most vqReadCache::kCapacity).
  size_t ReadCacheBytes() const { return cache_.BytesHeld(); }

  // Writes `length` bytes at `address` (or the current position), which then moves past them.
  // With `flush` the file is forced to disk; with `verify` the bytes are read back and their
  // CRC-32 compared. Returns 0; kCannotWrite, kWriteFile (short write or failed flush), kChecksum
  // (read back differently) or the re-read's code.
  [[nodiscard]] vqDatabaseError Write(const void* buffer, size_t length,
                                      uint64_t address = kDbCurrentPosition, bool flush = false,
                                      bool verify = false);

  // Moves the current position: whence 0 from the start, 1 from the current position, 2 from the
  // end. Returns 0; kNotReady (closed), kFilePosition (the result would be negative or beyond the
  // address limit), kSeekFile (bad whence or the length cannot be had). The position is unchanged
  // on failure.
  [[nodiscard]] vqDatabaseError Seek(int64_t offset, int whence);
  // Moves to `address` (kDbCurrentPosition: stays) and returns the position, -1 when closed.
  [[nodiscard]] int64_t SeekTo(uint64_t address);
  // The current position, or -1 (kNotReady) when closed.
  int64_t Tell();

  // Reads the 20-byte block header at block address `address` (through the read cache, as Read)
  // and validates it. Returns 0; kNotReady, kReadFile, kSynchronization (not a valid block header).
  // `*header` is filled only on success.
  [[nodiscard]] vqDatabaseError ReadBlockHeader(BlockHeader* header, uint64_t address);
  // Writes a 20-byte block header at `address`. Returns 0 or a write code.
  [[nodiscard]] vqDatabaseError WriteBlockHeader(const BlockHeader& header, uint64_t address);
  // True when the check word is 0xFEFE and the status word is one of the known kinds.
  static bool IsValidBlockHeader(const BlockHeader& header);

  // Header steps. WriteFileHeader writes the 50 header bytes (with the lock header for B-E and the
  // counters for D and E, in one write);
  // ReadFileHeader loads and validates the header from disk (the image changes only on success);
  // InitHeader writes a fresh header for the current heap start. Each returns 0 or a code.
  [[nodiscard]] vqDatabaseError ReadFileHeader();
  [[nodiscard]] vqDatabaseError WriteFileHeader();
  [[nodiscard]] vqDatabaseError WriteLockHeader();
  [[nodiscard]] vqDatabaseError WriteCounters();
  [[nodiscard]] vqDatabaseError ReadCounters();
  [[nodiscard]] vqDatabaseError InitHeader();
  // Sets and returns the revision for `letter`: 0 or ' ' = none (0), 'A'..'E' either case give
  // the upper-case letter, anything else 'E'.
  char SetRevision(char letter);

  // Re-reads the header from disk; when its free-space address (moved to the file's length when
  // the file is longer, as at Open) differs from memory the whole header is reloaded. Returns the
  // free-space address (0 when closed).
  uint64_t GetFreeSpace();
  // Re-reads the header and compares chain head, free space, heap start and highest block with
  // memory; when any differ the header is reloaded and the number of differing fields (1 to 4)
  // returned; 0 when all agree; -1 when the header cannot be read or is invalid (memory kept).
  [[nodiscard]] int RefreshHeader();

  // Address of the first valid block header at or after `start` (0 = the heap start) and below
  // the free-space address; the position is left there. 0 when there is none or on a read error.
  uint64_t FindNextBlock(uint64_t start);

  // CRC-32 of `length` file bytes at `address` (kDbCurrentPosition: the current position). With
  // `buffered` the stretch is read at once when memory allows. 0 on a read error (code kept).
  uint32_t Checksum(size_t length, uint64_t address, bool buffered);

  // Sizes by revision: the file header (50, 62 or 86), the block header (20 or 32), the bytes a
  // block needs beyond its data (block header + 4 spare bytes for A-D).
  size_t HeaderSize() const;
  size_t BlockHeaderSize() const;
  size_t BlockOverhead() const;

  // State. LastError is the code of the last operation (or the step that failed).
  vqDatabaseError LastError() const { return lastError_; }
  vqDatabaseError SetLastError(vqDatabaseError code) { return lastError_ = code; }
  bool IsOpen() const { return open_ && ready_; }
  bool IsReadable() const { return readable_; }
  bool IsWritable() const { return writable_; }
  const char* Name() const { return name_; }
  char Revision() const { return revision_; }
  int64_t Version() const { return header_.version.Get(); }
  uint64_t ChainHead() const { return U(header_.chainHead); }
  uint64_t FreeSpaceAddress() const { return U(header_.freeSpace); }
  uint64_t HeapStart() const { return U(header_.heapStart); }
  uint64_t HighestBlock() const { return U(header_.highestBlock); }
  uint64_t AllocatedCount() const { return allocated_; }
  uint64_t DeletedCount() const { return deleted_; }
  uint64_t RemovedCount() const { return removed_; }
  // The open file's length and status-change time as the system has them now (both -1 when
  // closed): what any write to the file moves.
  SysFileChangeMarks ChangeMarks() const { return SysFileChangeMarksOf(file_); }

 private:
  static uint64_t U(const vqInt64& v) { return static_cast<uint64_t>(v.Get()); }
  static void SetU(vqInt64* field, uint64_t value) { *field = static_cast<int64_t>(value); }
  // The revision as the size tables see it: 0, or 'A'..'E' (unknown letters act as 'A').
  char EffectiveRevision() const;
  bool HasCounters() const;
  // True when a block header at `blockAddress` lies inside the heap.
  bool InHeap(uint64_t blockAddress) const;
  // Closes the descriptor without writing anything and clears the state.
  void Release();
  // REQUIRES: `name` is not null and 1 to kDbMaxNameLength characters long (checked by the caller).
  void StoreName(const char* name);
  // Reads/writes at explicit addresses without touching the current position. ReadAt reads the
  // file itself; WriteAt passes what reached the file on to the read cache and empties the cache
  // when a write fails (the bytes on disk are then unknown).
  [[nodiscard]] vqDatabaseError ReadAt(void* buffer, size_t length, uint64_t address);
  [[nodiscard]] vqDatabaseError WriteAt(const void* buffer, size_t length, uint64_t address);
  // The header as WriteFileHeader writes it (HeaderSize() bytes).
  void HeaderImage(uint8_t* image) const;
  // Keeps what of `length` bytes at `address`, read from or written to the file, falls in the
  // header, so that Close can tell whether the header in memory is still unwritten.
  void NoteHeaderBytes(const void* bytes, size_t length, uint64_t address);
  bool HeaderUnwritten() const;
  // Reads and validates a block header, from the read cache or (`fromFile`) the file itself.
  [[nodiscard]] vqDatabaseError LoadBlockHeader(BlockHeader* header, uint64_t address,
                                                bool fromFile);
  // The free-space address of a header image read from disk, after the length repair of Open.
  uint64_t StoredFreeSpace(const vqDatabaseHeader& image);
  // Decodes and validates a header image read from disk (with its counters for D and E).
  [[nodiscard]] vqDatabaseError LoadHeader(bool repairLength);
  // Freed-chain reuse (database_alloc.cpp); 0 = nothing reused.
  uint64_t ReuseFromChain(uint32_t blockSize, bool exactOnly);
  void AbandonChain();
  bool FollowedByBlock(uint64_t end);
  [[nodiscard]] bool LinkAfter(uint64_t previous, const BlockHeader& previousHeader, uint64_t next);

  char name_[kDbMaxNameLength + 1];
  char revision_;
  vqDatabaseHeader header_;
  uint8_t lockHeader_[kDbLockHeaderSize];  // revisions B-E: kept as found, written back as is
  uint8_t headerOnDisk_[kDbMaxHeaderSize];  // the header's bytes as last read or written
  bool headerOnDiskKnown_;                  // false after a failed write or before any
  SysFileCell* file_;
  vqDatabaseError lastError_;
  bool open_;
  bool ready_;
  bool readable_;
  bool writable_;
  uint64_t allocated_;
  uint64_t deleted_;
  uint64_t removed_;
  uint64_t position_;
  vqReadCache cache_;
};

// 1 when `name` can be opened for reading, else 0 (the file layer's answer).
int DatabaseFileExists(const char* name);
// Length of the file `name`, or -1.
int64_t DatabaseFileLength(const char* name);
