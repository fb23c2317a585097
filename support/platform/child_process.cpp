#include "support/platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/pidfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include "support/platform/child_reap.h"
#include "support/platform/monotonic_clock.h"
#include "support/platform/wake_event.h"

extern char** environ;

namespace {

std::atomic<int> gOutstanding{0};
std::atomic<bool> gUseEndDescriptors{true};

// How often a child is looked at where the system gives no descriptor that tells of its end.
constexpr int64_t kChildPollSliceMs = 20;

// Milliseconds left until `deadline` (-1: none) as a poll time-out.
int TimeLeft(int64_t deadline) {
  if (deadline < 0) return -1;
  int64_t left = deadline - MonotonicClockMs();
  if (left < 0) left = 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Starts the program with the attributes every child gets (see the header's invariant 2). Returns
// the errno of the failure, or 0 with *pid set.
int Spawn(const char* const* argv, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return ENOMEM;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return ENOMEM;
  }
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  int rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes, &all);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes, &none);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attributes, 0);
  if (rc == 0) {
    rc = posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  }
  if (rc == 0) {
    // The C library's spawn never writes to the argument texts; its signature predates const.
    rc = posix_spawnp(pid, argv[0], &actions, &attributes, const_cast<char* const*>(argv), environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

}  // namespace

bool ReapChild(int pid, int pidFd, bool block, int* exitCode) {
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return false;
  if (got < 0) {
    // ECHILD: someone else collected it (a handler that ignores SIGCHLD, say); it is gone.
    *exitCode = kChildStatusLost;
  } else if (WIFEXITED(status)) {
    *exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    *exitCode = kChildSignalBase + WTERMSIG(status);
  } else {
    *exitCode = kChildStatusLost;
  }
  if (pidFd >= 0) close(pidFd);
  return true;
}

void CountChildStarted() { gOutstanding.fetch_add(1); }

void CountChildDone() { gOutstanding.fetch_sub(1); }

int ChildProcessesOutstanding() { return gOutstanding.load(); }

void UseChildEndDescriptors(bool use) { gUseEndDescriptors.store(use); }

ChildProcess::~ChildProcess() {
  if (Running()) WatchChildProcess(std::move(*this), -1);
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { other.Release(&pid_, &pidFd_); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (Running()) WatchChildProcess(std::move(*this), -1);
    other.Release(&pid_, &pidFd_);
  }
  return *this;
}

void ChildProcess::Release(int* pid, int* pidFd) {
  *pid = pid_;
  *pidFd = pidFd_;
  pid_ = -1;
  pidFd_ = -1;
}

vqChildStart ChildProcess::Start(const char* const* argv) {
  if (Running() || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') {
    return kChildStartFailed;
  }
  pid_t pid = -1;
  const int rc = Spawn(argv, &pid);
  if (rc != 0) {
    // The search of PATH ends in ENOENT when nothing was found, EACCES when only files without
    // the execute right were.
    const bool notFound = rc == ENOENT || rc == EACCES || rc == ENOTDIR || rc == ENAMETOOLONG ||
                          rc == ENOEXEC || rc == ELOOP;
    return notFound ? kChildNotFound : kChildStartFailed;
  }
  CountChildStarted();
  pid_ = pid;
  // A descriptor that becomes readable when the child ends lets a wait sleep until then; without
  // one (an old kernel), waits look at the child every few milliseconds instead.
  // The descriptor is close-on-exec by the system's own rule.
  pidFd_ = gUseEndDescriptors.load() ? pidfd_open(pid, 0) : -1;
  return kChildStarted;
}

vqChildWait ChildProcess::Wait(int64_t timeoutMs, int wakeFd, int* exitCode) {
  int ignored;
  if (exitCode == nullptr) exitCode = &ignored;
  if (!Running()) {
    *exitCode = kChildStatusLost;
    return kChildEnded;
  }
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicClockMs() + timeoutMs;
  for (;;) {
    if (pidFd_ < 0 && ReapChild(pid_, -1, false, exitCode)) {
      pid_ = -1;
      CountChildDone();
      return kChildEnded;
    }
    pollfd watched[2];
    int count = 0;
    if (pidFd_ >= 0) watched[count++] = pollfd{pidFd_, POLLIN, 0};
    const int wakeIndex = count;
    if (wakeFd >= 0) watched[count++] = pollfd{wakeFd, POLLIN, 0};
    int slice = TimeLeft(deadline);
    if (pidFd_ < 0 && (slice < 0 || slice > kChildPollSliceMs)) {
      slice = static_cast<int>(kChildPollSliceMs);
    }
    const int rc = poll(count > 0 ? watched : nullptr, static_cast<nfds_t>(count), slice);
    if (rc < 0 && errno != EINTR) {
      // Out of kernel memory for the poll: pause a little instead of spinning.
      WaitForWakeEvent(-1, kChildPollSliceMs);
      continue;
    }
    if (rc > 0 && pidFd_ >= 0 && (watched[0].revents & (POLLERR | POLLNVAL)) != 0) {
      close(pidFd_);
      pidFd_ = -1;
      continue;
    }
    if (rc > 0 && pidFd_ >= 0 && watched[0].revents != 0) {
      ReapChild(pid_, pidFd_, true, exitCode);
      pid_ = -1;
      pidFd_ = -1;
      CountChildDone();
      return kChildEnded;
    }
    if (rc > 0 && wakeFd >= 0 && watched[wakeIndex].revents != 0) return kChildWoken;
    if (deadline >= 0 && MonotonicClockMs() >= deadline) {
      // One last look, so that a child that ended just now is not reported running.
      if (pidFd_ >= 0) {
        pollfd last{pidFd_, POLLIN, 0};
        if (poll(&last, 1, 0) > 0) continue;
      } else if (ReapChild(pid_, -1, false, exitCode)) {
        pid_ = -1;
        CountChildDone();
        return kChildEnded;
      }
      return kChildRunning;
    }
  }
}

void ChildProcess::Stop(int64_t graceMs) {
  if (!Running()) return;
  // The child leads its own process group: the signal reaches what it started too. The group
  // cannot be another's yet, since the unreaped child keeps its number taken.
  kill(-pid_, SIGTERM);
  if (Wait(graceMs < 0 ? 0 : graceMs, -1, nullptr) == kChildEnded) {
    return;
  }
  kill(-pid_, SIGKILL);
  Wait(-1, -1, nullptr);
}
