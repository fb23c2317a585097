// vqDiskFile: opening, closing and positioning. Reads and writes are in disk_file_io.cpp.
#include "support/files/disk_file.h"

#include <cstring>

#include "support/platform/open_file_facts.h"

vqDiskFile::vqDiskFile() = default;

// Create and Open are virtual, yet a constructor runs this class's own versions, so a derived
// override is not reached from here.
vqDiskFile::vqDiskFile(const char* name, int access, int kind, int positionMode) {
  // The results are kept as the last error, which is how this constructor reports them.
  if (kind == kDiskFileCreate) {
    (void)Create(name);
  } else {
    (void)Open(name, access, positionMode);
  }
}

vqDiskFile::~vqDiskFile() {
  if (cell_ != nullptr) (void)Close();  // nothing to tell here: callers that care close first
}

// Leaves lastError_ alone; Close stores its own result afterwards.
void vqDiskFile::ResetState() {
  cell_ = nullptr;
  name_[0] = '\0';
  ready_ = open_ = readable_ = writable_ = false;
  size_ = 0;
  lastOperation_ = kDiskFileOpNone;
  writeEnd_ = -1;
  appends_ = false;
  bytesRead_ = bytesWritten_ = 0;
}

// Only the kept copy is cut: of a 2000-character name the first 1023 stay, while the system call
// gets the full one.
void vqDiskFile::KeepName(const char* name) {
  size_t length = std::strlen(name);
  if (length > kDiskFileNameMax) length = kDiskFileNameMax;
  std::memcpy(name_, name, length);
  name_[length] = '\0';
}

// Ready and open are set even for an unknown mode, because a cell is held by then and Close must
// find matching state. Mode 7, for example, leaves both readable_ and writable_ false.
bool vqDiskFile::SetAccessFlags(int access) {
  ready_ = open_ = true;
  readable_ = access == kDiskFileRead || access == kDiskFileReadWrite;
  writable_ = access == kDiskFileWrite || access == kDiskFileReadWrite;
  return readable_ || writable_;
}

vqDiskFileError vqDiskFile::Close() {
  vqDiskFileError result = vqDiskFileError::kNone;
  if (cell_ != nullptr) {
    // The cell is released whatever close() says; a failure is still reported, since data written
    // before it may not have reached the file.
    if (SysFileClose(cell_) != 0) result = vqDiskFileError::kCloseFailed;
  }
  // Forgetting the cell here keeps a second Close, or the destructor, from releasing it twice.
  ResetState();
  return SetError(result);
}

vqDiskFileError vqDiskFile::Create(const char* name) {
  vqDiskFileError closed = Close();
  if (closed != vqDiskFileError::kNone) return closed;
  if (name == nullptr) return SetError(vqDiskFileError::kCreateFailed);
  cell_ = SysFileCreate(name);
  if (cell_ == nullptr) return SetError(vqDiskFileError::kCreateFailed);
  KeepName(name);
  SetAccessFlags(kDiskFileReadWrite);
  return SetError(vqDiskFileError::kNone);
}

vqDiskFileError vqDiskFile::Open(const char* name, int access, int positionMode) {
  vqDiskFileError closed = Close();
  if (closed != vqDiskFileError::kNone) return closed;
  if (name == nullptr) return SetError(vqDiskFileError::kOpenFailed);
  bool writable = access == kDiskFileWrite || access == kDiskFileReadWrite;
  // An unknown mode counts as not writable, so the file is opened for reading before
  // kBadAccessMode is reported below.
  cell_ = SysFileOpen(name, writable ? 1 : 0);
  if (cell_ == nullptr) return SetError(vqDiskFileError::kOpenFailed);
  int64_t length = SysFileLength(name);
  size_ = length > 0 ? static_cast<uint64_t>(length) : 0;
  KeepName(name);
  if (!SetAccessFlags(access)) return SetError(vqDiskFileError::kBadAccessMode);
  SetError(vqDiskFileError::kNone);
  if (positionMode == kDiskFileAtEnd) return SeekToEnd(false);
  return vqDiskFileError::kNone;
}

vqDiskFileError vqDiskFile::Attach(SysFileCell* cell, int access) {
  vqDiskFileError closed = Close();
  if (closed != vqDiskFileError::kNone) return closed;
  if (cell == nullptr) return SetError(vqDiskFileError::kNullPointer);
  cell_ = cell;
  bool known = SetAccessFlags(access);
  // The position reached by seeking to the end is the size: 500 for a 500-byte file, and 0 is kept
  // when the seek fails.
  int64_t end = SysFileSeek(cell_, 0, kSysFileFromEnd);
  size_ = end > 0 ? static_cast<uint64_t>(end) : 0;
  appends_ = SysFileAppends(cell_);
  if (!appends_) SysFileSeek(cell_, 0, kSysFileFromStart);
  return SetError(known ? vqDiskFileError::kNone : vqDiskFileError::kBadAccessMode);
}

vqDiskFileError vqDiskFile::Seek(int64_t offset, int origin) {
  if (!IsReady()) return SetError(vqDiskFileError::kNotReady);
  // Recorded before the checks, so even a refused seek ends the period in which writeEnd_ may be
  // relied on.
  lastOperation_ = kDiskFileOpSeek;
  if (origin < kSysFileFromStart || origin > kSysFileFromEnd) {
    return SetError(vqDiskFileError::kSeekFailed);
  }
  if (SysFileSeek(cell_, offset, origin) < 0) return SetError(vqDiskFileError::kSeekFailed);
  return SetError(vqDiskFileError::kNone);
}

int64_t vqDiskFile::Tell() {
  if (!IsReady()) {
    SetError(vqDiskFileError::kNotReady);
    return -1;
  }
  int64_t position = SysFileTell(cell_);
  if (position < 0) SetError(vqDiskFileError::kSeekFailed);
  return position;
}

// From position 100, a target of 130 moves by +30 and a target of 40 is sought from the start.
// When a move is refused, the final Tell returns the old position and leaves kSeekFailed as the
// last error, so compare the result with the target.
int64_t vqDiskFile::SeekTo(int64_t position) {
  if (position == -1) return Tell();
  int64_t current = Tell();
  if (current < 0) return -1;
  // Forward moves go relative to the current position, backward ones from the start. A failed
  // move leaves the position where it was, and the Tell below reports it.
  if (position > current) {
    (void)Seek(position - current, kSysFileFromCurrent);
  } else if (position < current) {
    (void)Seek(position, kSysFileFromStart);
  } else {
    (void)Seek(0, kSysFileFromCurrent);
  }
  return Tell();
}

vqDiskFileError vqDiskFile::SeekToEnd(bool flush) {
  if (!IsReady()) return SetError(vqDiskFileError::kNotReady);
  if (flush) {
    vqDiskFileError flushed = Flush();
    if (flushed != vqDiskFileError::kNone) return flushed;
  }
  // Goes to the kept size, not to the end the system sees, so growth by another writer is not
  // followed.
  return Seek(static_cast<int64_t>(size_), kSysFileFromStart);
}

vqDiskFileError vqDiskFile::Rewind(bool flush) {
  if (!IsReady()) return SetError(vqDiskFileError::kNotReady);
  vqDiskFileError moved = Seek(0, kSysFileFromStart);
  // Flushing last is harmless to the position, as Flush ends with a seek by zero.
  if (moved != vqDiskFileError::kNone || !flush) return moved;
  return Flush();
}

vqDiskFileError vqDiskFile::Flush() {
  // A closed or read-only file has nothing to flush, so this reports success and also replaces an
  // earlier last error.
  if (!IsReady() || !writable_) return SetError(vqDiskFileError::kNone);
  if (SysFileFlush(cell_) != 0) return SetError(vqDiskFileError::kFlushFailed);
  // The position stays put, but the last operation becomes a seek, so the next read or write does
  // not rely on writeEnd_.
  return Seek(0, kSysFileFromCurrent);
}

// With a kept size of 10, position 9 is inside and 10 is the end; an empty file is at its end at
// once. A failed tell counts as the end too, and neither the last error nor the last operation
// changes.
bool vqDiskFile::AtEnd() {
  if (!IsReady()) return true;
  int64_t position = SysFileTell(cell_);
  return position < 0 || static_cast<uint64_t>(position) >= size_;
}

bool vqDiskFile::Exists(const char* name) { return SysFileExists(name) != 0; }

const char* vqDiskFile::ErrorText() {
  int32_t code = static_cast<int32_t>(lastError_);
  if (code < 0 || code > kDiskFileErrorLast) lastError_ = vqDiskFileError::kInvalidErrorCode;
  // The leading :: picks the free function; without it the name would find this member.
  return ::ErrorText(lastError_);
}
