// LogFile: the program's log, a plain text file to which every report is appended. Its bytes pass
// through a vqBufferCache (this object is the cache's device) on their way to a vqDiskFile.
//
// File format: a new file starts with one creation line without a line end (the product name,
// " Log file created: " and the long date with the short month name); LogWrite then appends each
// report as "\r\n" and the report's lines. An existing file is appended to and never truncated,
// and gets no second creation line. (Where a new log can only be made by an exclusive create,
// reports of other instances may come before the creation line, which then follows them behind
// "\r\n"; see Open.)
//
// Invariants:
// 1. The file is open in append mode and every piece goes to it in one write under the file's
//    lock, so each piece lands whole at the end of the file as it is at that moment: another
//    LogFile, or another instance of the program, writing the same log never overwrites a piece
//    or splits one, and a piece the disk takes only in part is taken back out. Pieces of this
//    object reach the file in the order they were placed.
// 2. While the file is not open, Write tries to open it again (a folder that appears later, a
//    disk that comes back); a successful Open lets the cache write back again.
// 3. While the file refuses pieces (a full disk), the pieces that find no slot wait behind those
//    in the cache, up to kLogHeldBytesMax bytes; the ones after that are only counted. Once the
//    file takes pieces again, the cache's go first, then the waiting ones, then one line that
//    tells how many were counted, and only then newer pieces.
//
// Thread safety: none of its own. AppGlobals::logFile is used only under logLock's mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "app/clock_source.h"
#include "support/files/buffer_cache.h"
#include "support/files/buffered_stream.h"
#include "support/files/disk_file.h"
#include "support/text/vq_string.h"

// The cache keys of a log piece: written back under the first, never read (the second).
inline constexpr uint32_t kLogWriteKey = 3;
inline constexpr uint32_t kLogReadKey = 5;
// The log's line end: it starts each report.
inline constexpr char kLogLineEnd[] = "\r\n";
// The most bytes of pieces held beyond the cache while the file refuses them (invariant 3).
inline constexpr size_t kLogHeldBytesMax = 64 * 1024;

class LogFile final : public vqBufferedStream {
 public:
  // Builds the cache with `slots` slots (below 1 counts as 1), attaches itself as its device and
  // opens `path` (Open). The object exists also when the file could not be opened; `productName`
  // and `clock` (null: the system clock) make the creation line of a new file.
  LogFile(const char* path, int slots, const char* productName, ClockSource clock = nullptr);
  // Writes the held pieces back, detaches the cache, forces the file to the disk and closes it.
  ~LogFile() override;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Writes back the held pieces and closes an open file first, keeps `path`, then opens that file
  // for appending when it exists (nothing written), or makes it (0600) already holding the
  // creation line (SysFileOpenAppend: no other instance sees the new file without it, except on a
  // file system that can neither rename without replacing nor link, where the line is appended
  // under the log's lock right after an exclusive create: after the reports of other instances
  // that came first, on a line of its own; a log the line cannot be written to is removed again).
  // Returns 1 when the file is open afterwards (the cache may then write back again), else 0.
  int Open(const char* path);

  // Places buffer[0..length) in a cache slot; with every slot held, the oldest piece is written
  // back first. When that fails, or pieces wait already, the piece waits behind them (invariant
  // 3). Returns 1 when the bytes were placed or wait; 0 when the file is closed and reopening it
  // fails, or the piece was only counted (beyond kLogHeldBytesMax, or memory ran out).
  int Write(const void* buffer, uint32_t length);
  // Write of the characters of the zero-terminated `text` (nothing for null: returns 1).
  int WriteText(const char* text);

  // Writes every held piece back, oldest first, then the waiting ones and the line that counts
  // those lost (invariant 3). True when none is left held or waiting.
  bool FlushPieces();

  // Writes the held pieces back, forces the file to the disk and closes it; pieces the file
  // refuses are dropped when the object goes, never written later. The object is not used again
  // (a Write would reopen the file).
  void Close();

  bool IsOpen() const { return file_.IsReady(); }
  // The path the file was (last) opened with.
  const vqString& Name() const { return name_; }

  // Set by LogWrite once it told the user that a write failed; cleared by the next write that
  // works, so each run of failures is told once.
  bool failureTold = false;

  // ---- The cache's device ----
  // The log is never read back: nothing is loaded.
  [[nodiscard]] bool ReadBlock(uint8_t* buffer, uint32_t length, uint32_t key) override;
  // A piece of key kLogWriteKey is appended to the file whole or not at all, in one write under
  // the log's own file lock (vqDiskFile::AppendWhole): true when all of it was written. A write
  // the system stops short (a full disk) puts the file's end back where it was, so the piece,
  // still held, is later written whole once and leaves no fragment. A file removed since it was
  // opened is opened anew by its name (a new log, with its creation line) and the piece goes
  // there. While the file is not open the write-ok flag is cleared (the cache then keeps its
  // pieces) and false returned. Other keys name nothing to write.
  [[nodiscard]] bool WriteBlock(const uint8_t* buffer, uint32_t length, uint32_t key) override;

 private:
  // The first line of a new log: the product name, " Log file created: " and the long date.
  vqString CreationLine() const;
  // Opens name_ for appending, or makes it holding the creation line (see Open). REQUIRES: no
  // file is open.
  bool AttachFile();
  // The piece waits behind the others while the bound allows, else it is counted. 1 when it
  // waits.
  int Hold(const void* buffer, uint32_t length);
  // Writes the cache's pieces, then the waiting ones and the line that counts the lost ones, as
  // far as the file takes them. True when nothing is left to write.
  bool WriteWaiting();
  // The line in place of the counted pieces, as a piece.
  vqString LostLine() const;

  vqDiskFile file_;
  vqString name_;
  vqString productName_;
  ClockSource clock_;
  vqBufferCache cache_;
  std::deque<vqString> waiting_;  // pieces behind the cache's, oldest first
  size_t waitingBytes_ = 0;
  uint64_t lost_ = 0;  // pieces only counted since the file last took one
};
