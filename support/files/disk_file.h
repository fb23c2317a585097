// vqDiskFile: a file with a kept size, reads and writes at a given or the current position, a line
// reader, and a last-error code with its own table of texts (vqDiskFileError). It stands on the
// low-level file layer (SysFile*), whose descriptors are close-on-exec and refer to regular files
// only.
//
// Invariants:
// 1. The file is "ready" when both the ready and the open flag are set; a handle cell is held
//    exactly while it is ready. Every operation on a file that is not ready fails with kNotReady
//    (or, for Read and Write, kReadFailed and kWriteFailed) and touches nothing.
// 2. The kept size is the largest of: the length found at open, and every position a write of
//    ours has reached. A write inside the file never moves it, so a later append at the kept size
//    lands right after the last byte (no hole of zero bytes).
// 3. Every operation that returns a vqDiskFileError also stores it as the last error.
//
// Thread safety: none; one file is used by one thread at a time (its owner serialises access).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/files/disk_file_error.h"
#include "support/platform/sys_file.h"

// Access modes of Open and Attach.
enum vqDiskFileAccess : int {
  kDiskFileRead = 0,
  kDiskFileWrite = 1,
  kDiskFileReadWrite = 2,
};

// Position mode of Open that moves to the end of the file after opening.
inline constexpr int kDiskFileAtEnd = 5;
// Kind of the four-argument constructor that creates (or truncates) the file instead of opening it.
inline constexpr int kDiskFileCreate = 3;
// Longest name kept (the name field holds this many characters and a terminator).
inline constexpr size_t kDiskFileNameMax = 1023;

// The last operation, which decides whether a read or write must first re-sync the position.
enum vqDiskFileOperation : uint8_t {
  kDiskFileOpRead = 0,
  kDiskFileOpWrite = 1,
  kDiskFileOpSeek = 2,
  kDiskFileOpNone = 3,
};

class vqDiskFile {
 public:
  // Closed, no error, no last operation, size 0, empty name.
  vqDiskFile();
  // Create(name) when kind is kDiskFileCreate, else Open(name, access, positionMode); the result is
  // the last error.
  vqDiskFile(const char* name, int access, int kind, int positionMode);
  // Closes the file when it is open (a close error is lost here: call Close to see it).
  virtual ~vqDiskFile();

  vqDiskFile(const vqDiskFile&) = delete;
  vqDiskFile& operator=(const vqDiskFile&) = delete;

  // Closes any open file first (its close error is returned and nothing is opened), then opens the
  // existing regular file `name` (writable for kDiskFileWrite and kDiskFileReadWrite). Success: 0,
  // ready, size = the file's length (0 when it cannot be had), the name kept (at most 1023
  // characters); with positionMode kDiskFileAtEnd the position is moved to the end (a seek error
  // is returned). kOpenFailed: nothing opened (null or missing name, not a regular file, refused).
  // kBadAccessMode: access is none of the three; the file is left open read-only, neither readable
  // nor writable through this object.
  [[nodiscard]] virtual vqDiskFileError Open(const char* name, int access, int positionMode = 0);

  // Closes any open file first (its close error is returned), then creates `name` (mode 0600) or
  // truncates the existing regular file, for reading and writing: 0, size 0, name kept.
  // kCreateFailed: nothing opened.
  [[nodiscard]] virtual vqDiskFileError Create(const char* name);

  // Closes any open file first (its close error is returned), then takes over `cell` with the flags
  // Open would set for `access`; records the file's size (seek to the end; 0 when that fails) and
  // moves back to the start. A cell opened for appending (SysFileOpenAppend) stays at the end,
  // where its writes land. kNullPointer: null cell, nothing taken. kBadAccessMode: as for Open
  // (the cell is taken all the same). The name stays empty.
  [[nodiscard]] virtual vqDiskFileError Attach(SysFileCell* cell, int access);

  // Closes the file: all flags cleared, size 0, counts 0, no last operation, name emptied.
  // 0 (also when nothing is open). kCloseFailed: the system reported an error on close (data may
  // not have reached the file); the handle is released all the same.
  [[nodiscard]] virtual vqDiskFileError Close();

  // Moves to the start; then, when asked, flushes. kNotReady, kSeekFailed, kFlushFailed.
  [[nodiscard]] virtual vqDiskFileError Rewind(bool flush = false);

  // When asked, flushes first; then moves to the kept size. kNotReady, kFlushFailed, kSeekFailed.
  [[nodiscard]] virtual vqDiskFileError SeekToEnd(bool flush = false);

  // When ready and writable, forces written data to the disk. 0 also when there is nothing to do.
  // kFlushFailed: the system reported an error.
  [[nodiscard]] virtual vqDiskFileError Flush();

  // The current position; -1 with kNotReady as the last error when the file is not ready, -1 with
  // kSeekFailed when the system cannot tell it.
  virtual int64_t Tell();

  // Reads one line at the current position into buffer[0..size): byte by byte up to and including
  // `delimiter`, or until only one byte of room is left, or to the end of the file; the line is
  // always terminated with a zero byte. With `strip`, every CR and LF stored is turned into a zero
  // byte. Returns 0 (also at the end of the file, where the line may be empty: test AtEnd), or the
  // read error (kNotReady, kReadFailed). kBufferOverflow: null buffer or size 0, nothing written.
  [[nodiscard]] virtual vqDiskFileError ReadLine(char* buffer, size_t size, char delimiter = '\n',
                                                 bool strip = false);

  // Reads one byte at the current position into *byte. 0 also at the end of the file (then nothing
  // is stored and BytesRead() is 0). kNullPointer, kNotReady, kReadFailed.
  [[nodiscard]] virtual vqDiskFileError ReadByte(uint8_t* byte);

  // Writes one byte at the current position (as Write).
  [[nodiscard]] virtual vqDiskFileError WriteByte(uint8_t byte);

  // Reads `length` bytes at `position` (from the start) or, for -1, at the current position.
  // 0: all read. kEndOfFile: fewer, and the position is now at or past the kept size. kReadFailed:
  // not readable (not ready, or opened for writing only), or fewer bytes inside the file.
  // kSeekFailed: the position could not be reached (nothing read). BytesRead() gives the count.
  [[nodiscard]] virtual vqDiskFileError Read(void* buffer, size_t length, int64_t position = -1);

  // Writes `length` bytes at `position` (from the start) or, for -1, at the current position.
  // 0: all written. kWriteFailed: not writable (not ready, or opened read-only), or fewer bytes
  // written (a full disk); the kept size covers what was written. kSeekFailed: the position could
  // not be reached (nothing written). BytesWritten() gives the count.
  [[nodiscard]] virtual vqDiskFileError Write(const void* buffer, size_t length,
                                              int64_t position = -1);

  // For a file attached for appending (a file several writers share): appends `length` bytes
  // from `buffer` whole or not at all, under the file's own lock for this piece, waiting at most
  // `lockWaitMs` for another writer (SysFileAppendWhole). 0: all of it is at the end of the file.
  // kWriteFailed: not ready, not writable or not appending, the lock not had in time, or the
  // system refused the bytes (a full disk); the file's end was then put back where it was, so
  // nothing of the piece stays (unless even that was refused). kNotFound: the file was removed
  // since it was opened (nothing written; its name may be opened anew). BytesWritten(): `length`
  // on success, else 0.
  [[nodiscard]] virtual vqDiskFileError AppendWhole(const void* buffer, size_t length,
                                                    int lockWaitMs);

  // Moves by `offset` from origin 0 (start), 1 (current) or 2 (end). kNotReady; kSeekFailed for
  // another origin or when the system refuses (a position below 0); the position is then unchanged.
  [[nodiscard]] virtual vqDiskFileError Seek(int64_t offset, int origin);

  // Moves to the absolute `position` (-1: stays) and returns the new position, or -1 when the file
  // is not ready or the system cannot tell it; a failed move leaves the position and returns it.
  [[nodiscard]] virtual int64_t SeekTo(int64_t position);

  // True when the current position is at or past the kept size, and when the file is not ready (so
  // that a reading loop ends).
  bool AtEnd();

  // Writes the characters of the zero-terminated `text` (nothing for null) at the current position;
  // the result is in LastError(). Returns the file, so calls can be chained.
  vqDiskFile& WriteText(const char* text);

  // True when `name` is a regular file (or its status cannot be read for a reason other than its
  // absence). Any thread.
  static bool Exists(const char* name);

  // The text of the last error; a code outside the table is first replaced by kInvalidErrorCode.
  const char* ErrorText();

  vqDiskFileError LastError() const { return lastError_; }
  vqDiskFileOperation LastOperation() const { return lastOperation_; }
  bool IsReady() const { return ready_ && open_; }
  bool IsReadable() const { return readable_; }
  bool IsWritable() const { return writable_; }
  uint64_t Size() const { return size_; }
  size_t BytesRead() const { return bytesRead_; }
  size_t BytesWritten() const { return bytesWritten_; }
  // True when the last Write stopped short because the disk (or the user's quota) is full, as
  // opposed to another failure of the device.
  bool WriteFoundNoSpace() const { return cell_ != nullptr && cell_->writeFoundNoSpace; }
  // The name given to Open or Create; empty when closed or attached.
  const char* Name() const { return name_; }

 protected:
  // Stores `error` as the last error and returns it.
  vqDiskFileError SetError(vqDiskFileError error) {
    lastError_ = error;
    return error;
  }

 private:
  // Sets ready, open, readable and writable for `access`; false when access is none of the three.
  bool SetAccessFlags(int access);
  void KeepName(const char* name);
  void ResetState();

  SysFileCell* cell_ = nullptr;
  char name_[kDiskFileNameMax + 1] = {};
  bool ready_ = false;
  bool open_ = false;
  bool readable_ = false;
  bool writable_ = false;
  uint64_t size_ = 0;
  vqDiskFileError lastError_ = vqDiskFileError::kNone;
  vqDiskFileOperation lastOperation_ = kDiskFileOpNone;
  // Where the last write left the position (-1: not known). Valid only while the last operation
  // is a write: back-to-back writes then need not ask the system for the position.
  int64_t writeEnd_ = -1;
  // The attached cell appends: each write lands at the end the file has then, which another
  // writer may have moved, so only the system can tell where a write ended.
  bool appends_ = false;
  size_t bytesRead_ = 0;
  size_t bytesWritten_ = 0;
};
