// FileLock: an advisory lock on a whole file, taken by every instance of the program (and every
// object of one process) before it changes a file they share: a stored list, a configuration
// file.
//
// The lock is flock(2), not an fcntl(2) record lock. A flock lock belongs to the open file
// description this object holds, so it also keeps two holders in one process apart (two
// AppGlobals in one test, a worker beside the GUI thread) and lasts until this object lets go.
// An fcntl lock belongs to the process: it keeps nothing apart inside one process, and closing
// any other descriptor of the same file in the process (the profile reader, the database) would
// silently drop it.
//
// Waiting: a waiter blocks in flock(), so the kernel wakes it as soon as the holder lets go (a
// waiter that polled would rarely catch a holder that locks again at once); a timer of the
// waiting thread interrupts the wait at its deadline.
//
// A file system without locks (flock fails with ENOLCK on a network mount without its lock
// service, EOPNOTSUPP on some others): the file is opened all the same and the caller works
// without the lock, as the program did before it locked anything; WithoutLock() tells so. ENOLCK
// also comes and goes (the kernel out of lock records, a lock service's hiccup): it counts only
// when it persists over a few tries in about 100 ms, so that a passing one never lets a caller
// write beside a holder.
//
// Invariants:
// 1. Held() exactly while the object holds a descriptor, and then it holds the lock on it unless
//    WithoutLock().
// 2. When Lock returns kLocked, `path` names the file that is locked: a file replaced by a rename
//    while the caller waited (a rewritten configuration file) is locked again under its new
//    identity, so nobody ever works on a file that a rename has already put aside.
//
// Thread safety: one object is used by one thread at a time; objects are independent.
#pragma once

#include <cstdint>

#include "support/platform/sys_file.h"

enum class FileLockMode { kShared, kExclusive };

// The call that takes and drops a lock: flock(2) itself unless a test installed another (a
// file system without locks is met through it). -1 with errno set on failure.
using FileLockCall = int (*)(int fd, int operation);
// Installs `call` (null restores flock) and returns the call it replaces; what was learnt of
// file systems without locks is forgotten. REQUIRES: no lock is being taken meanwhile (tests
// only).
FileLockCall SetFileLockCall(FileLockCall call);

enum class FileLockResult {
  kLocked,    // the lock is held
  kTimedOut,  // another holder kept it for the whole wait
  kFailed,    // the file cannot be opened (or made), is not a regular file, or cannot be locked
              // for another reason than a file system without locks
};

class FileLock {
 public:
  FileLock() = default;
  // Lets go of a lock still held.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Lets go of a lock still held, then opens `path` (with `create`, a missing file is made, mode
  // 0600) and locks it in `mode`, waiting at most `waitMs` milliseconds (0: only tries) for
  // other holders. kLocked: held (without the lock where the file system has none:
  // WithoutLock()). kTimedOut, kFailed: nothing is held. Any thread (see the header's thread
  // rule).
  [[nodiscard]] FileLockResult Lock(const char* path, FileLockMode mode, bool create, int waitMs);

  // Lets go of a lock still held, then locks the file open in `cell` itself, in `mode`, waiting as
  // Lock does. The lock is taken on the cell's own open file (through a second descriptor of it),
  // so it keeps this cell apart from every other open of the file, in this process or another,
  // whatever its path names meanwhile. Results as for Lock (kFailed also for a null cell).
  // REQUIRES: `cell` stays open until Unlock. The thread that owns the cell.
  [[nodiscard]] FileLockResult LockOpenFile(const SysFileCell* cell, FileLockMode mode,
                                            int waitMs);

  // Lets go of the lock (closing its descriptor); nothing when none is held.
  void Unlock();
  // After LockOpenFile: this object lets go of its own descriptor, but the lock stays on the
  // cell's open file until the last descriptor of that file is closed (the cell's, or a copy of
  // it), so it marks the file for as long as it is open. A lock taken by Lock is let go (Unlock).
  void LeaveOnOpenFile();

  bool Held() const { return fd_ >= 0; }
  // True while the file is held without a lock: its file system has none.
  bool WithoutLock() const { return fd_ >= 0 && withoutLock_; }

  // A number the holders keep in the locked file's first 8 bytes (little-endian): the stored
  // lists use it as a change stamp. ReadStamp gives 0 for a file shorter than that; false when
  // no lock is held or the read fails. WriteStamp: false when no lock is held or the file may not
  // be written.
  [[nodiscard]] bool ReadStamp(uint64_t* value) const;
  [[nodiscard]] bool WriteStamp(uint64_t value);

 private:
  int fd_ = -1;
  bool withoutLock_ = false;
  // fd_ shares its open file with a cell (LockOpenFile): closing fd_ alone would not let go.
  bool sharedOpenFile_ = false;
};
