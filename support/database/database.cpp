// vqDatabase: life cycle and the file header (create, open, close, flush, header steps).
#include "support/database/database.h"

#include <algorithm>
#include <cstring>

#include "support/platform/exclusive_create.h"
#include "support/platform/positional_io.h"
#include "support/text/text_helpers.h"

vqDatabase::vqDatabase()
    : revision_(kDbDefaultRevision),
      header_{},
      lockHeader_{},
      headerOnDisk_{},
      headerOnDiskKnown_(false),
      file_(nullptr),
      lastError_(vqDatabaseError::kNoError),
      open_(false),
      ready_(false),
      readable_(false),
      writable_(false),
      allocated_(0),
      deleted_(0),
      removed_(0),
      position_(0) {
  // sizeof counts the terminator, so the name is a complete string from the first moment.
  std::memcpy(name_, kDbClosedName, sizeof(kDbClosedName));
}

// Inside a destructor the virtual call resolves to this class's own Close, so an override in a
// derived class does not run here.
vqDatabase::~vqDatabase() {
  (void)Close();  // a destructor cannot report: owners that care close first and check
}

// For example 'b' gives 'B', 'x' gives 'E' and a space gives 0. LoadHeader does not come through
// here: it stores the file's revision byte as it finds it, so revision_ can hold other values too.
char vqDatabase::SetRevision(char letter) {
  if (letter == 0 || letter == ' ') {
    revision_ = 0;
  } else {
    const unsigned char upper = AsciiToUpper(static_cast<unsigned char>(letter));
    revision_ = (upper >= 'A' && upper <= 'E') ? static_cast<char>(upper) : kDbDefaultRevision;
  }
  return revision_;
}

// Maps the raw byte LoadHeader may have left in revision_ onto the cases the size tables know. A
// stored 'd' counts as 'D', and a stored 'Z' counts as 'A', whereas SetRevision would turn 'Z'
// into 'E'. revision_ itself is not changed, so a later header write puts the same byte back.
char vqDatabase::EffectiveRevision() const {
  if (revision_ == 0) return 0;
  const unsigned char upper = AsciiToUpper(static_cast<unsigned char>(revision_));
  return (upper >= 'A' && upper <= 'E') ? static_cast<char>(upper) : 'A';
}

bool vqDatabase::HasCounters() const {
  char r = EffectiveRevision();
  return r == 'D' || r == 'E';
}

// The parts add up by revision: 50 bytes alone for none and 'A', 62 with the lock header for 'B'
// and 'C', 86 with the counters as well for 'D' and 'E'. The result follows revision_, so that
// must be set before anything is sized or written.
size_t vqDatabase::HeaderSize() const {
  switch (EffectiveRevision()) {
    case 'B':
    case 'C':
      return kDbBaseHeaderSize + kDbLockHeaderSize;
    case 'D':
    case 'E':
      return kDbMaxHeaderSize;
    default:
      return kDbBaseHeaderSize;
  }
}

size_t vqDatabase::BlockHeaderSize() const {
  char r = EffectiveRevision();
  return (r == 'C' || r == 'D') ? kDbBlockHeaderSize + kDbRecordLockHeaderSize
                                : kDbBlockHeaderSize;
}

// Gives 20 bytes for no revision and 'E', 24 for 'A' and 'B', and 36 for 'C' and 'D', whose block
// header is 32 bytes long.
size_t vqDatabase::BlockOverhead() const {
  char r = EffectiveRevision();
  return BlockHeaderSize() + ((r == 0 || r == 'E') ? 0 : kDbBlockSpareSize);
}

bool vqDatabase::InHeap(uint64_t blockAddress) const {
  // The upper comparison must come before the subtraction, which is unsigned and would wrap for an
  // address past the free space. With revision 'E', heap start 86 and free space 200, block
  // address 180 passes because exactly 20 bytes remain, and 181 fails.
  return blockAddress >= HeapStart() && blockAddress <= FreeSpaceAddress() &&
         FreeSpaceAddress() - blockAddress >= BlockOverhead();
}

void vqDatabase::StoreName(const char* name) {
  std::memcpy(name_, name, std::strlen(name) + 1);
}

// Can be called in any state, since a null handle is skipped. The header image, the revision and
// the counters are not reset, so their accessors still give the last file's values after a close.
void vqDatabase::Release() {
  cache_.Release();
  if (file_ != nullptr) SysFileClose(file_);
  file_ = nullptr;
  open_ = ready_ = readable_ = writable_ = false;
  headerOnDiskKnown_ = false;
  std::memcpy(name_, kDbClosedName, sizeof(kDbClosedName));
}

vqDatabaseError vqDatabase::Create(const char* name, uint64_t staticSize, char revision,
                                   bool exclusive) {
  // The old file is closed before the arguments are checked, so a bad name also leaves the object
  // closed. If closing reports an error, no new file is created.
  vqDatabaseError closed = Close();
  if (closed != vqDatabaseError::kNoError) return SetLastError(closed);
  if (name == nullptr || std::strlen(name) == 0 || std::strlen(name) > kDbMaxNameLength) {
    return SetLastError(vqDatabaseError::kInvalidPath);
  }
  char saved = revision_;
  // The revision has to be in place before HeaderSize is asked for below. The failures up to the
  // creation of the file put the old one back.
  SetRevision(revision);
  // The limit is compared by subtraction because the sum of header size and a huge static size
  // could wrap around and look small.
  if (staticSize > kDbMaxFileAddress - HeaderSize()) {
    revision_ = saved;
    return SetLastError(vqDatabaseError::kBadHeapStart);
  }
  bool exists = false;
  file_ = exclusive ? SysFileCreateNew(name, &exists) : SysFileCreate(name);
  if (file_ == nullptr) {
    revision_ = saved;
    return SetLastError(exists ? vqDatabaseError::kFileExists : vqDatabaseError::kCreateFile);
  }
  open_ = ready_ = readable_ = writable_ = true;
  StoreName(name);
  header_ = vqDatabaseHeader{};
  std::memset(lockHeader_, 0, sizeof(lockHeader_));
  // InitHeader copies the heap start into the free-space address, so it must be set first.
  // Revision 'E' with a static area of 100 bytes gives 86 + 100 = 186.
  SetU(&header_.heapStart, HeaderSize() + staticSize);
  position_ = 0;
  vqDatabaseError result = InitHeader();
  if (result != vqDatabaseError::kNoError) {
    Release();
    return SetLastError(result);
  }
  return SetLastError(vqDatabaseError::kNoError);
}

// Expects the heap start and the revision to be set already and derives the rest from them: an
// empty heap, no freed chain and zero counters. The first step that fails ends the sequence, and
// Create then closes the file.
vqDatabaseError vqDatabase::InitHeader() {
  SetU(&header_.chainHead, 0);
  header_.freeSpace = header_.heapStart;
  SetU(&header_.highestBlock, 0);
  std::memcpy(header_.signature, kDbSignature, kDbSignatureSize);
  header_.revision = revision_;
  header_.version = kDbVersion;
  allocated_ = deleted_ = removed_ = 0;
  vqDatabaseError result = WriteFileHeader();
  if (result != vqDatabaseError::kNoError) return result;
  result = WriteLockHeader();
  if (result != vqDatabaseError::kNoError) return result;
  if (HeapStart() > 0) {
    // Make the file reach the heap start, so the static area exists on disk.
    const uint8_t zero = 0;
    // With a heap start of 186 the byte goes to address 185, which makes the file 186 bytes long,
    // equal to the free-space address, so a later Open finds no extra length to take in. With no
    // static area and revision 'E' it lands on the last counter byte, which is zero already.
    result = WriteAt(&zero, 1, HeapStart() - 1);
  }
  return result;
}

vqDatabaseError vqDatabase::Open(const char* name, bool writable) {
  vqDatabaseError closed = Close();
  if (closed != vqDatabaseError::kNoError) return SetLastError(closed);
  if (name == nullptr || std::strlen(name) == 0 || std::strlen(name) > kDbMaxNameLength) {
    return SetLastError(vqDatabaseError::kInvalidPath);
  }
  file_ = SysFileOpen(name, writable ? 1 : 0);
  if (file_ == nullptr) return SetLastError(vqDatabaseError::kOpenFile);
  readable_ = true;
  writable_ = writable;
  // The flags must be up before LoadHeader runs, because its length repair ends in Flush, which
  // does nothing unless the object is open and writable.
  open_ = ready_ = true;
  StoreName(name);
  position_ = 0;
  header_ = vqDatabaseHeader{};
  allocated_ = deleted_ = removed_ = 0;
  // The counters above and this revision are starting values only. LoadHeader fills the counters
  // just for revisions that store them, so those of the previous file would otherwise remain.
  revision_ = kDbDefaultRevision;
  vqDatabaseError result = LoadHeader(true);
  if (result != vqDatabaseError::kNoError) {
    // A damaged or foreign file is closed again without a byte written to it.
    Release();
    return SetLastError(result);
  }
  return SetLastError(vqDatabaseError::kNoError);
}

// Reads the header from disk into a scratch image, checks it, and only then takes it over.
// With `repairLength` a file longer than its free-space address gets the address moved to the
// file's length, and the header is written back when the file is writable.
vqDatabaseError vqDatabase::LoadHeader(bool repairLength) {
  cache_.Forget();
  vqDatabaseHeader image{};
  if (SysFileReadAt(file_, &image, sizeof(image), 0) != sizeof(image)) {
    return vqDatabaseError::kBadFileHeader;
  }
  if (std::memcmp(image.signature, kDbSignature, kDbSignatureSize) != 0) {
    return vqDatabaseError::kWrongFileType;
  }
  const char savedRevision = revision_;
  // HeaderSize reads revision_, so the file's revision is tried on here before the image is
  // accepted. Each rejection below must put the saved one back, or a failed reload would leave the
  // old header with the wrong sizes.
  revision_ = image.revision;
  const size_t headerSize = HeaderSize();
  // The lock header (B-E) and the counters (D, E) behind the first 50 bytes.
  uint8_t rest[kDbLockHeaderSize + kDbCountersSize] = {};
  // This is 0, 12 or 36 bytes. What is not read stays zero, so the lock header taken over below is
  // all zeros for a revision without one.
  const size_t restSize = headerSize - kDbBaseHeaderSize;
  if (restSize > 0 &&
      SysFileReadAt(file_, rest, restSize, kDbLockHeaderOffset) != restSize) {
    revision_ = savedRevision;
    return vqDatabaseError::kBadFileHeader;
  }
  const uint8_t* counters = rest + kDbLockHeaderSize;
  const uint64_t heapStart = U(image.heapStart);
  uint64_t freeSpace = U(image.freeSpace);
  bool repaired = false;
  if (repairLength) {
    int64_t length = SysFileSizeOf(file_);
    if (length >= 0 && static_cast<uint64_t>(length) > freeSpace) {
      // A stored address of 500 in a file of 620 bytes becomes 620. The range checks below see the
      // moved address, not the stored one.
      freeSpace = static_cast<uint64_t>(length);
      repaired = true;
    }
  }
  if (heapStart < headerSize || heapStart > kDbMaxFileAddress) {
    revision_ = savedRevision;
    return vqDatabaseError::kBadHeapStart;
  }
  if (freeSpace < heapStart || freeSpace > kDbMaxFileAddress) {
    revision_ = savedRevision;
    return vqDatabaseError::kBadFreeSpace;
  }
  // The bytes are noted as they were on disk, before the free space or the chain head is corrected
  // in memory. HeaderUnwritten therefore sees such a correction as a difference, and Close writes
  // it when the file is writable.
  NoteHeaderBytes(&image, kDbBaseHeaderSize, 0);
  NoteHeaderBytes(rest, restSize, kDbLockHeaderOffset);
  headerOnDiskKnown_ = true;
  header_ = image;
  SetU(&header_.freeSpace, freeSpace);
  std::memcpy(lockHeader_, rest, sizeof(lockHeader_));
  if (HasCounters()) {
    vqInt64 value;
    std::memcpy(&value, counters, 8);
    allocated_ = U(value);
    std::memcpy(&value, counters + 8, 8);
    deleted_ = U(value);
    std::memcpy(&value, counters + 16, 8);
    removed_ = U(value);
  }
  const uint64_t head = ChainHead();
  // InHeap measures against header_, so this test works only after the new image has been taken
  // over. Without a length repair the changed head stays in memory until the next header write.
  if (head != 0 && head != kDbChainAbandoned && !InHeap(head)) {
    SetU(&header_.chainHead, kDbChainAbandoned);
  }
  // On a read-only file Flush writes nothing and reports no error, so the moved address then lives
  // in memory only. If the write fails, the new image is already in place.
  if (repaired) return Flush();
  return vqDatabaseError::kNoError;
}

vqDatabaseError vqDatabase::ReadFileHeader() {
  if (!IsOpen()) return SetLastError(vqDatabaseError::kNotReady);
  // Without the length repair the free-space address is taken exactly as stored, even when the
  // file is longer.
  return SetLastError(LoadHeader(false));
}

vqDatabaseError vqDatabase::ReadCounters() {
  if (!IsOpen()) return SetLastError(vqDatabaseError::kNotReady);
  cache_.Forget();  // a look at the header: what another writer changed is read again
  if (!HasCounters()) return vqDatabaseError::kNoError;
  vqInt64 values[3];
  vqDatabaseError result = ReadAt(values, sizeof(values), kDbCountersOffset);
  if (result != vqDatabaseError::kNoError) return SetLastError(result);
  allocated_ = U(values[0]);
  deleted_ = U(values[1]);
  removed_ = U(values[2]);
  return vqDatabaseError::kNoError;
}

// Fills all kDbMaxHeaderSize bytes whatever the revision is, so the buffer must be that large.
// Callers write or compare only the first HeaderSize() of them.
void vqDatabase::HeaderImage(uint8_t* image) const {
  // The 50 bytes, then (B-E) the lock header as it was found and (D, E) the counters.
  std::memcpy(image, &header_, kDbBaseHeaderSize);
  std::memcpy(image + kDbLockHeaderOffset, lockHeader_, kDbLockHeaderSize);
  const vqInt64 counters[3] = {vqInt64(static_cast<int64_t>(allocated_)),
                               vqInt64(static_cast<int64_t>(deleted_)),
                               vqInt64(static_cast<int64_t>(removed_))};
  std::memcpy(image + kDbCountersOffset, counters, kDbCountersSize);
}

void vqDatabase::NoteHeaderBytes(const void* bytes, size_t length, uint64_t address) {
  // This return also keeps the unsigned subtraction below from wrapping. A write of 20 bytes at
  // address 80 is cut to the 6 that still belong to an 86-byte header.
  if (address >= kDbMaxHeaderSize) return;
  const size_t count = std::min<uint64_t>(length, kDbMaxHeaderSize - address);
  std::memcpy(headerOnDisk_ + address, bytes, count);
}

bool vqDatabase::HeaderUnwritten() const {
  // With nothing known about the bytes on disk the answer is yes, so Close writes the header
  // rather than risk losing it.
  if (!headerOnDiskKnown_) return true;
  uint8_t image[kDbMaxHeaderSize];
  HeaderImage(image);
  return std::memcmp(image, headerOnDisk_, HeaderSize()) != 0;
}

vqDatabaseError vqDatabase::WriteFileHeader() {
  uint8_t image[kDbMaxHeaderSize];
  HeaderImage(image);
  vqDatabaseError result = WriteAt(image, HeaderSize(), 0);
  if (result != vqDatabaseError::kNoError) return SetLastError(result);
  headerOnDiskKnown_ = true;
  return result;
}

vqDatabaseError vqDatabase::WriteCounters() {
  if (!HasCounters()) return vqDatabaseError::kNoError;
  vqInt64 values[3];
  values[0] = static_cast<int64_t>(allocated_);
  values[1] = static_cast<int64_t>(deleted_);
  values[2] = static_cast<int64_t>(removed_);
  vqDatabaseError result = WriteAt(values, sizeof(values), kDbCountersOffset);
  return result == vqDatabaseError::kNoError ? result : SetLastError(result);
}

vqDatabaseError vqDatabase::WriteLockHeader() {
  if (HeaderSize() <= kDbBaseHeaderSize) return vqDatabaseError::kNoError;
  // Puts zeros on disk, not lockHeader_. WriteFileHeader is the one that writes back the lock
  // header as it was found.
  const uint8_t zeros[kDbLockHeaderSize] = {};
  vqDatabaseError result = WriteAt(zeros, sizeof(zeros), kDbLockHeaderOffset);
  return result == vqDatabaseError::kNoError ? result : SetLastError(result);
}

vqDatabaseError vqDatabase::Close() {
  vqDatabaseError result = vqDatabaseError::kNoError;
  if (IsOpen()) {
    if (writable_ && HeaderUnwritten()) result = WriteFileHeader();
    // SysFileClose stands before the test of result so that the handle is closed even when the
    // header write has failed. The earlier error is the one reported.
    if (file_ != nullptr && SysFileClose(file_) != 0 && result == vqDatabaseError::kNoError) {
      result = vqDatabaseError::kCloseFile;
    }
    // Release closes any handle it still finds, so this must be cleared first or the same handle
    // would be closed twice.
    file_ = nullptr;
  }
  Release();
  if (result != vqDatabaseError::kNoError) SetLastError(result);
  return result;
}

vqDatabaseError vqDatabase::Flush() {
  if (IsOpen() && writable_) {
    // Unlike Close, this writes the header without asking whether it has changed. It precedes the
    // flush so that the flush covers it.
    vqDatabaseError result = WriteFileHeader();
    if (result != vqDatabaseError::kNoError) return SetLastError(result);
    if (SysFileFlush(file_) != 0) return SetLastError(vqDatabaseError::kWriteFile);
  }
  return vqDatabaseError::kNoError;
}

// The free-space address a header read from disk stands for: the file's length when the file is
// longer (a block appended before a crash that lost the header write), as Open takes it.
uint64_t vqDatabase::StoredFreeSpace(const vqDatabaseHeader& image) {
  const uint64_t stored = U(image.freeSpace);
  const int64_t length = SysFileSizeOf(file_);
  return length >= 0 && static_cast<uint64_t>(length) > stored ? static_cast<uint64_t>(length)
                                                                 : stored;
}

uint64_t vqDatabase::GetFreeSpace() {
  if (!IsOpen()) {
    SetLastError(vqDatabaseError::kNotReady);
    return 0;
  }
  cache_.Forget();  // a look at the header: what another writer changed is read again
  vqDatabaseHeader image{};
  if (SysFileReadAt(file_, &image, sizeof(image), 0) != sizeof(image)) {
    SetLastError(vqDatabaseError::kReadFile);
    // A failed read still returns the address held in memory, so only LastError tells the caller
    // that it may be out of date.
    return FreeSpaceAddress();
  }
  if (StoredFreeSpace(image) != FreeSpaceAddress()) {
    // When the file has outgrown its stored address and is writable, this call also writes the
    // header, so asking for the free space can change the file.
    vqDatabaseError result = LoadHeader(true);
    if (result != vqDatabaseError::kNoError) SetLastError(result);
  }
  return FreeSpaceAddress();
}

int vqDatabase::RefreshHeader() {
  if (!IsOpen()) {
    SetLastError(vqDatabaseError::kNotReady);
    return -1;
  }
  // A rewrite in place by another writer leaves the header as it was: whatever the header says,
  // nothing read before this look is used after it.
  cache_.Forget();
  vqDatabaseHeader image{};
  if (SysFileReadAt(file_, &image, sizeof(image), 0) != sizeof(image)) {
    SetLastError(vqDatabaseError::kReadFile);
    return -1;
  }
  // Each comparison adds 0 or 1, so a changed free space together with a changed highest block
  // gives 2. The sum is taken before LoadHeader replaces the very values it compares with.
  int differ = (image.chainHead != header_.chainHead) +
               (StoredFreeSpace(image) != FreeSpaceAddress()) +
               (image.heapStart != header_.heapStart) +
               (image.highestBlock != header_.highestBlock);
  if (differ == 0) return 0;
  vqDatabaseError result = LoadHeader(true);
  if (result != vqDatabaseError::kNoError) {
    SetLastError(result);
    return -1;
  }
  return differ;
}

int DatabaseFileExists(const char* name) { return SysFileExists(name); }

int64_t DatabaseFileLength(const char* name) { return SysFileLength(name); }
