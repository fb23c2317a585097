#include "support/platform/file_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "support/platform/monotonic_clock.h"
#include "support/platform/open_regular.h"

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace {

// How often a waiting thread is woken to look at its deadline.
constexpr int64_t kWakeIntervalMs = 10;

// The signal of a waiter's timer. Its handler does nothing: its only work is to make the blocked
// flock() return with EINTR. It is installed once and never taken away, so that a signal still
// on its way after the timer is gone meets the handler, never the default action (termination).
int WakeSignal() { return SIGRTMIN + 3; }

void IgnoreWake(int) {}

bool InstallWakeHandler() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = IgnoreWake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the wait must end
    return sigaction(WakeSignal(), &action, nullptr) == 0;
  }();
  return installed;
}

// While it lives, the calling thread gets WakeSignal every kWakeIntervalMs (the signal unblocked
// for it). A timer that repeats also covers a signal that came just before flock() was entered.
class WakeTicks {
 public:
  WakeTicks() {
    if (!InstallWakeHandler()) return;
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    maskChanged_ = pthread_sigmask(SIG_UNBLOCK, &wake, &oldMask_) == 0;
    struct sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event.sigev_notify_thread_id = gettid();
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    created_ = true;
    struct itimerspec ticks {};
    ticks.it_value.tv_nsec = kWakeIntervalMs * 1000000;
    ticks.it_interval = ticks.it_value;
    running_ = timer_settime(timer_, 0, &ticks, nullptr) == 0;
  }
  ~WakeTicks() {
    if (created_) timer_delete(timer_);
    if (maskChanged_) pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  WakeTicks(const WakeTicks&) = delete;
  WakeTicks& operator=(const WakeTicks&) = delete;

  bool Running() const { return running_; }

 private:
  timer_t timer_{};
  sigset_t oldMask_{};
  bool maskChanged_ = false;
  bool created_ = false;
  bool running_ = false;
};

// Opens `path` close-on-exec (with `create`, made 0600 when missing); -1 unless it is a regular
// file. A lock file that is there but may not be written (a shared, read-only folder) still
// locks: flock needs no write access. The open never blocks on a FIFO.
int OpenLockTarget(const char* path, bool create) {
  if (create) {
    const int fd = OpenRegularFile(path, O_RDWR | O_CREAT);
    if (fd >= 0 || (errno != EACCES && errno != EROFS)) return fd;
  }
  return OpenRegularFile(path, O_RDONLY);
}

// Whether `path` still names the file open as `fd`.
bool StillNamed(int fd, const char* path) {
  struct stat open;
  struct stat named;
  return ::fstat(fd, &open) == 0 && ::stat(path, &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

std::atomic<FileLockCall> gLockCall{nullptr};

int LockCall(int fd, int operation) {
  const FileLockCall call = gLockCall.load();
  return call != nullptr ? call(fd, operation) : ::flock(fd, operation);
}

// ENOLCK also comes and goes (the kernel out of lock records, a network lock service's hiccup):
// only when it persists over these tries, a short pause apart, has the file system no locks.
// EOPNOTSUPP (ENOTSUP on Linux) is the file system's own answer and is taken at once.
constexpr int kNoLockTries = 5;
constexpr int64_t kNoLockPauseMs = 20;

void Pause(int64_t ms) {
  struct timespec left = {0, static_cast<long>(ms * 1000000)};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// The file systems (by device) on which ENOLCK lasted over every try: there it is taken at its
// first refusal, so that a writer that locks often (the log, for each report) does not pause each
// time. Forgotten when the lock call changes.
class LocklessDevices {
 public:
  bool Has(dev_t device) {
    const std::lock_guard<std::mutex> hold(mutex_);
    return std::find(devices_.begin(), devices_.end(), device) != devices_.end();
  }
  void Add(dev_t device) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (std::find(devices_.begin(), devices_.end(), device) == devices_.end()) {
      devices_.push_back(device);
    }
  }
  void Forget() {
    const std::lock_guard<std::mutex> hold(mutex_);
    devices_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<dev_t> devices_;
};

LocklessDevices& Lockless() {
  static LocklessDevices devices;
  return devices;
}

// The device of the file open as `fd`; 0 when the system cannot tell.
dev_t DeviceOf(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 ? info.st_dev : 0;
}

// Tries to lock `fd` in `operation` without waiting, again after a pause while the refusal is
// ENOLCK (at most kNoLockTries tries, one on a file system where it lasted before). 0 when
// locked, else the last try's error.
int TryLock(int fd, int operation) {
  for (int tries = 1;; ++tries) {
    if (LockCall(fd, operation | LOCK_NB) == 0) return 0;
    const int refusal = errno;
    if (refusal != ENOLCK) return refusal;
    const dev_t device = DeviceOf(fd);
    if (tries == 1 && Lockless().Has(device)) return refusal;
    if (tries == kNoLockTries) {
      Lockless().Add(device);
      return refusal;
    }
    Pause(kNoLockPauseMs);
  }
}

// What LockUntil found.
enum class Locking { kLocked, kTimedOut, kFailed, kNoLocks };

// Locks `fd` in `operation`, waiting until `deadline` (MonotonicClockMs).
Locking LockUntil(int fd, int operation, int64_t deadline) {
  const int refusal = TryLock(fd, operation);
  if (refusal == 0) return Locking::kLocked;
  if (refusal == ENOLCK || refusal == EOPNOTSUPP) return Locking::kNoLocks;
  if (refusal != EWOULDBLOCK && refusal != EINTR) return Locking::kFailed;
  if (MonotonicClockMs() >= deadline) return Locking::kTimedOut;
  const WakeTicks ticks;
  if (!ticks.Running()) return Locking::kFailed;  // never wait without a way out
  for (;;) {
    if (LockCall(fd, operation) == 0) return Locking::kLocked;
    if (errno != EINTR) return Locking::kFailed;
    if (MonotonicClockMs() >= deadline) return Locking::kTimedOut;
  }
}

}  // namespace

FileLockCall SetFileLockCall(FileLockCall call) {
  Lockless().Forget();
  return gLockCall.exchange(call);
}

FileLock::~FileLock() { Unlock(); }

void FileLock::Unlock() {
  if (fd_ < 0) return;
  // Closing the only descriptor of the description lets go of the lock; a description a cell
  // still holds open keeps it until it is let go by name. Never retried.
  if (sharedOpenFile_ && !withoutLock_) (void)LockCall(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  sharedOpenFile_ = false;
}

void FileLock::LeaveOnOpenFile() {
  if (fd_ < 0 || !sharedOpenFile_) {
    Unlock();
    return;
  }
  // The lock belongs to the open file, which the cell still holds: closing this copy of its
  // descriptor leaves it there.
  ::close(fd_);
  fd_ = -1;
  sharedOpenFile_ = false;
}

bool FileLock::ReadStamp(uint64_t* value) const {
  if (fd_ < 0) return false;
  unsigned char bytes[8] = {};
  ssize_t got;
  do {
    got = ::pread(fd_, bytes, sizeof(bytes), 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return false;
  *value = 0;
  if (got < static_cast<ssize_t>(sizeof(bytes))) return true;  // never stamped
  for (int i = 7; i >= 0; --i) *value = (*value << 8) | bytes[i];
  return true;
}

bool FileLock::WriteStamp(uint64_t value) {
  if (fd_ < 0) return false;
  unsigned char bytes[8];
  for (unsigned char& byte : bytes) {
    byte = static_cast<unsigned char>(value);
    value >>= 8;
  }
  ssize_t put;
  do {
    put = ::pwrite(fd_, bytes, sizeof(bytes), 0);
  } while (put < 0 && errno == EINTR);
  return put == static_cast<ssize_t>(sizeof(bytes));
}

FileLockResult FileLock::LockOpenFile(const SysFileCell* cell, FileLockMode mode, int waitMs) {
  Unlock();
  if (cell == nullptr) return FileLockResult::kFailed;
  const int fd = ::fcntl(cell->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return FileLockResult::kFailed;
  const int64_t deadline = MonotonicClockMs() + (waitMs > 0 ? waitMs : 0);
  const Locking result =
      LockUntil(fd, mode == FileLockMode::kExclusive ? LOCK_EX : LOCK_SH, deadline);
  if (result == Locking::kLocked || result == Locking::kNoLocks) {
    fd_ = fd;
    withoutLock_ = result == Locking::kNoLocks;
    sharedOpenFile_ = true;
    return FileLockResult::kLocked;
  }
  ::close(fd);
  return result == Locking::kTimedOut ? FileLockResult::kTimedOut : FileLockResult::kFailed;
}

FileLockResult FileLock::Lock(const char* path, FileLockMode mode, bool create, int waitMs) {
  Unlock();
  if (path == nullptr || path[0] == '\0') return FileLockResult::kFailed;
  const int operation = mode == FileLockMode::kExclusive ? LOCK_EX : LOCK_SH;
  const int64_t deadline = MonotonicClockMs() + (waitMs > 0 ? waitMs : 0);
  for (;;) {
    const int fd = OpenLockTarget(path, create);
    if (fd < 0) return FileLockResult::kFailed;
    const Locking result = LockUntil(fd, operation, deadline);
    if (result == Locking::kNoLocks) {
      // Nothing to wait for, and no replacement to catch: the file is worked on as it is.
      fd_ = fd;
      withoutLock_ = true;
      return FileLockResult::kLocked;
    }
    if (result == Locking::kLocked && StillNamed(fd, path)) {
      fd_ = fd;
      withoutLock_ = false;
      return FileLockResult::kLocked;
    }
    ::close(fd);
    if (result == Locking::kTimedOut) return FileLockResult::kTimedOut;
    if (result == Locking::kFailed) return FileLockResult::kFailed;
    // Replaced (or removed) while we waited: the holder put a new file in its place, which is
    // the one to lock now.
    if (MonotonicClockMs() >= deadline) return FileLockResult::kTimedOut;
  }
}
