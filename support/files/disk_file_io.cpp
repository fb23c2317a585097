// vqDiskFile: reads, writes and the line reader.
#include <cstring>

#include "support/files/disk_file.h"
#include "support/platform/whole_append.h"

vqDiskFileError vqDiskFile::Read(void* buffer, size_t length, int64_t position) {
  bytesRead_ = 0;
  if (!IsReady() || !readable_) return SetError(vqDiskFileError::kReadFailed);
  if (position != -1) {
    vqDiskFileError moved = Seek(position, kSysFileFromStart);
    if (moved != vqDiskFileError::kNone) return moved;
  } else if (lastOperation_ == kDiskFileOpWrite) {
    // Re-sync the position between a write and a read, as buffered streams require.
    vqDiskFileError moved = Seek(0, kSysFileFromCurrent);
    if (moved != vqDiskFileError::kNone) return moved;
  }
  if (length > 0 && buffer == nullptr) return SetError(vqDiskFileError::kNullPointer);
  size_t got = length > 0 ? SysFileRead(cell_, buffer, length) : 0;
  bytesRead_ = got;
  lastOperation_ = kDiskFileOpRead;
  if (got == length) return SetError(vqDiskFileError::kNone);
  int64_t now = SysFileTell(cell_);
  if (now >= 0 && static_cast<uint64_t>(now) >= size_) {
    return SetError(vqDiskFileError::kEndOfFile);
  }
  return SetError(vqDiskFileError::kReadFailed);
}

vqDiskFileError vqDiskFile::Write(const void* buffer, size_t length, int64_t position) {
  bytesWritten_ = 0;
  if (!IsReady() || !writable_) return SetError(vqDiskFileError::kWriteFailed);
  if (position != -1) {
    vqDiskFileError moved = Seek(position, kSysFileFromStart);
    if (moved != vqDiskFileError::kNone) return moved;
  } else if (lastOperation_ == kDiskFileOpRead) {
    vqDiskFileError moved = Seek(0, kSysFileFromCurrent);
    if (moved != vqDiskFileError::kNone) return moved;
  }
  if (length > 0 && buffer == nullptr) return SetError(vqDiskFileError::kNullPointer);
  // Where this write starts: the position asked for, or where the last write ended when one came
  // right before; only otherwise does the system have to tell (an appending file tells after).
  int64_t start = position;
  if (start == -1 && !appends_) {
    start = lastOperation_ == kDiskFileOpWrite && writeEnd_ >= 0 ? writeEnd_ : SysFileTell(cell_);
  }
  size_t put = length > 0 ? SysFileWrite(cell_, buffer, length) : 0;
  bytesWritten_ = put;
  lastOperation_ = kDiskFileOpWrite;
  if (appends_) {
    // The bytes went to the end the file had at this moment, past what other writers added.
    writeEnd_ = SysFileTell(cell_);
  } else {
    writeEnd_ = start >= 0 ? start + static_cast<int64_t>(put) : -1;
  }
  // The kept size only ever grows to the furthest position written: an overwrite inside the file
  // must not move it, or the next append would leave a hole.
  if (writeEnd_ >= 0 && static_cast<uint64_t>(writeEnd_) > size_) {
    size_ = static_cast<uint64_t>(writeEnd_);
  }
  return SetError(put == length ? vqDiskFileError::kNone : vqDiskFileError::kWriteFailed);
}

vqDiskFileError vqDiskFile::AppendWhole(const void* buffer, size_t length, int lockWaitMs) {
  bytesWritten_ = 0;
  if (!IsReady() || !writable_ || !appends_) return SetError(vqDiskFileError::kWriteFailed);
  if (length > 0 && buffer == nullptr) return SetError(vqDiskFileError::kNullPointer);
  lastOperation_ = kDiskFileOpWrite;
  writeEnd_ = -1;
  switch (SysFileAppendWhole(cell_, buffer, length, lockWaitMs)) {
    case WholeAppend::kWritten: break;
    case WholeAppend::kRemoved: return SetError(vqDiskFileError::kNotFound);
    default: return SetError(vqDiskFileError::kWriteFailed);
  }
  bytesWritten_ = length;
  // The piece went to the end the file had then, past what other writers added.
  writeEnd_ = SysFileTell(cell_);
  if (writeEnd_ >= 0 && static_cast<uint64_t>(writeEnd_) > size_) {
    size_ = static_cast<uint64_t>(writeEnd_);
  }
  return SetError(vqDiskFileError::kNone);
}

vqDiskFileError vqDiskFile::ReadByte(uint8_t* byte) {
  if (byte == nullptr) return SetError(vqDiskFileError::kNullPointer);
  vqDiskFileError result = Read(byte, 1);
  if (result == vqDiskFileError::kEndOfFile) return SetError(vqDiskFileError::kNone);
  return result;
}

vqDiskFileError vqDiskFile::WriteByte(uint8_t byte) { return Write(&byte, 1); }

vqDiskFile& vqDiskFile::WriteText(const char* text) {
  if (text == nullptr) {
    SetError(vqDiskFileError::kNone);
    return *this;
  }
  (void)Write(text, std::strlen(text));
  return *this;
}

vqDiskFileError vqDiskFile::ReadLine(char* buffer, size_t size, char delimiter, bool strip) {
  if (buffer == nullptr || size == 0) return SetError(vqDiskFileError::kBufferOverflow);
  size_t stored = 0;
  vqDiskFileError result = SetError(vqDiskFileError::kNone);
  while (stored + 1 < size) {
    uint8_t byte = 0;
    result = Read(&byte, 1);
    if (result == vqDiskFileError::kEndOfFile) {
      result = SetError(vqDiskFileError::kNone);
      break;
    }
    if (result != vqDiskFileError::kNone) break;
    buffer[stored++] = static_cast<char>(byte);
    if (static_cast<char>(byte) == delimiter) break;
  }
  buffer[stored] = '\0';
  if (strip) {
    for (size_t i = 0; i < stored; ++i) {
      if (buffer[i] == '\r' || buffer[i] == '\n') buffer[i] = '\0';
    }
  }
  return result;
}
