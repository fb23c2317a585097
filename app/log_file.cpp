#include "app/log_file.h"

#include <cstring>
#include <utility>

#include "support/files/time_stamp.h"
#include "support/platform/sys_file.h"

namespace {

// How long a report waits for another writer of the log (another instance) to finish its piece.
// A piece is one short write, so the wait is normally no wait at all; the bound keeps a stalled
// instance from holding every thread that reports, the GUI thread among them.
constexpr int kLogLockWaitMs = 200;

}  // namespace

LogFile::LogFile(const char* path, int slots, const char* productName, ClockSource clock)
    : productName_(productName), clock_(clock) {
  // Without a pool every Write fails, and LogWrite tells the user.
  (void)cache_.Allocate(slots < 1 ? 1u : static_cast<uint32_t>(slots));
  SetWriteOk(true);
  SetReadOk(true);
  (void)cache_.Attach(this);  // a new cache has no other device to flush first
  Open(path);
}

LogFile::~LogFile() {
  // The cache must let go of this device before it is destroyed. Pieces the file refuses now
  // are lost: there is no one left to tell.
  (void)cache_.Free();
  Close();
}

void LogFile::Close() {
  if (!file_.IsReady()) return;
  (void)FlushPieces();  // refused pieces stay held (see the header)
  (void)file_.Flush();
  (void)file_.Close();
}

int LogFile::Open(const char* path) {
  if (file_.IsReady()) {
    (void)FlushPieces();  // refused pieces stay held and go to the file opened next
    (void)file_.Close();
  }
  name_ = path;  // path may be name_ itself (a reopen): vqString copes
  return AttachFile() ? 1 : 0;
}

bool LogFile::AttachFile() {
  // In append mode every piece lands at the end the file has when it is written, also when
  // another instance of the program writes the same log. A new log is made holding its creation
  // line, so a report of another instance starting at the same moment can only come after it.
  const vqString creationLine = CreationLine();
  bool created = false;
  SysFileCell* cell = SysFileOpenAppend(name_.c_str(), creationLine.c_str(),
                                        creationLine.Length(), kLogLineEnd, &created);
  if (cell == nullptr || file_.Attach(cell, kDiskFileWrite) != vqDiskFileError::kNone) return false;
  SetWriteOk(true);
  return true;
}

vqString LogFile::CreationLine() const {
  vqTimeStamp stamp;
  vqString line(productName_);
  line << " Log file created: " << stamp.FormatLong(false, ReadClock(clock_));
  return line;
}

int LogFile::Write(const void* buffer, uint32_t length) {
  if (!file_.IsReady() && Open(name_.c_str()) == 0) return 0;
  if (length == 0) return 1;
  // Pieces that still wait go first: a newer one never overtakes them.
  if (!WriteWaiting()) return Hold(buffer, length);
  vqCacheSlot* slot = cache_.Claim(kLogWriteKey, kLogReadKey, 0);
  if (slot == nullptr) return Hold(buffer, length);
  // A claimed slot is held until written back; an empty piece is never written.
  if (slot->Data().Assign(buffer, length) == 0) {
    slot->Data().Clear();
    return 0;
  }
  return 1;
}

int LogFile::WriteText(const char* text) {
  if (text == nullptr) return 1;
  return Write(text, static_cast<uint32_t>(std::strlen(text)));
}

bool LogFile::FlushPieces() { return cache_.Flush() && WriteWaiting(); }

int LogFile::Hold(const void* buffer, uint32_t length) {
  // Once one is counted, the later ones are too: the line that counts them stands where the
  // first was lost.
  if (lost_ == 0 && waitingBytes_ + length <= kLogHeldBytesMax) {
    vqString piece;
    if (piece.Append(static_cast<const char*>(buffer), length) == length) {
      waiting_.push_back(std::move(piece));
      waitingBytes_ += length;
      return 1;
    }
  }
  ++lost_;
  return 0;
}

bool LogFile::WriteWaiting() {
  if (waiting_.empty() && lost_ == 0) return true;
  if (!cache_.Flush()) return false;
  while (!waiting_.empty()) {
    const vqString& piece = waiting_.front();
    if (!WriteBlock(reinterpret_cast<const uint8_t*>(piece.c_str()), piece.Length(),
                    kLogWriteKey)) {
      return false;
    }
    waitingBytes_ -= piece.Length();
    waiting_.pop_front();
  }
  if (lost_ == 0) return true;
  const vqString line = LostLine();
  if (!WriteBlock(reinterpret_cast<const uint8_t*>(line.c_str()), line.Length(), kLogWriteKey)) {
    return false;
  }
  lost_ = 0;
  return true;
}

vqString LogFile::LostLine() const {
  vqTimeStamp stamp;
  vqString line(kLogLineEnd);
  line << stamp.FormatShort(ReadClock(clock_)) << ": " << lost_
       << (lost_ == 1 ? " report" : " reports") << " lost here while the log could not be written";
  return line;
}

bool LogFile::ReadBlock(uint8_t*, uint32_t, uint32_t) { return false; }

bool LogFile::WriteBlock(const uint8_t* buffer, uint32_t length, uint32_t key) {
  if (key != kLogWriteKey) return true;
  if (!file_.IsReady()) {
    SetWriteOk(false);
    return false;
  }
  SetWriteOk(true);
  vqDiskFileError result = file_.AppendWhole(buffer, length, kLogLockWaitMs);
  if (result == vqDiskFileError::kNotFound) {
    // Removed under us (another instance took back a new log it could not write its creation
    // line to): the piece goes to the log made anew by that name, not into a file nobody sees.
    (void)file_.Close();
    if (!AttachFile()) {
      SetWriteOk(false);
      return false;
    }
    result = file_.AppendWhole(buffer, length, kLogLockWaitMs);
  }
  return result == vqDiskFileError::kNone;
}
