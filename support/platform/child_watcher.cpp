// The background watcher: one thread, started with the first watched child, that reaps every child
// handed to it and tells the interested of the outcome. It sleeps in poll() on the children's end
// descriptors and its own wake-up descriptor; children without an end descriptor are looked at
// every few milliseconds.
//
// Its state is made once and never freed: the thread may still be waiting when the process ends,
// and must not find its state destroyed by the exit's static destructors.
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <utility>
#include <vector>

#include "support/platform/child_process.h"
#include "support/platform/child_reap.h"
#include "support/platform/monotonic_clock.h"
#include "support/platform/native_thread.h"

struct ChildProcessAccess {
  static void Release(ChildProcess& child, int* pid, int* pidFd) { child.Release(pid, pidFd); }
};

namespace {

constexpr int64_t kWatchPollSliceMs = 20;

struct Watched {
  int pid;
  int pidFd;
  int64_t deadline;  // when the outcome "still running" is due; -1: no bound
  std::function<void(const ChildOutcome&)> onOutcome;  // empty once called
};

struct Watcher {
  std::mutex lock;
  std::vector<Watched> children;  // guarded by lock
  int wakeFd = -1;                // eventfd: a child was added
  bool started = false;           // guarded by lock
};

Watcher& TheWatcher() {
  static Watcher* watcher = [] {
    Watcher* made = new Watcher;
    made->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return made;
  }();
  return *watcher;
}

void Wake(Watcher& watcher) {
  uint64_t one = 1;
  while (write(watcher.wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void DrainWake(Watcher& watcher) {
  uint64_t count;
  while (read(watcher.wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

// An outcome to tell (when onOutcome is set), and whether its child was reaped.
struct Due {
  std::function<void(const ChildOutcome&)> onOutcome;
  ChildOutcome outcome;
  bool reaped;
};

// One pass over the children: reaps the ended ones and collects the outcomes that are due.
// REQUIRES: caller holds watcher.lock.
void CollectLocked(Watcher& watcher, const std::vector<pollfd>& polled, std::vector<Due>* due) {
  const int64_t now = MonotonicClockMs();
  std::vector<Watched> kept;
  for (Watched& child : watcher.children) {
    bool ended = false;
    int exitCode = kChildStatusLost;
    if (child.pidFd < 0) {
      ended = ReapChild(child.pid, -1, false, &exitCode);
    } else {
      for (const pollfd& entry : polled) {
        if (entry.fd == child.pidFd && entry.revents != 0) {
          // The end descriptor is readable once the child is a zombie; looking rather than
          // waiting keeps the watcher from hanging on an error report of the descriptor.
          ended = ReapChild(child.pid, child.pidFd, false, &exitCode);
          break;
        }
      }
    }
    if (ended) {
      due->push_back(Due{std::move(child.onOutcome), ChildOutcome{true, exitCode}, true});
      continue;
    }
    if (child.onOutcome && child.deadline >= 0 && now >= child.deadline) {
      due->push_back(Due{std::move(child.onOutcome), ChildOutcome{false, kChildStatusLost}, false});
      child.onOutcome = nullptr;
    }
    kept.push_back(std::move(child));
  }
  watcher.children = std::move(kept);
}

void WatcherLoop(void*) {
  Watcher& watcher = TheWatcher();
  std::vector<pollfd> polled;
  std::vector<Due> due;
  for (;;) {
    int timeout = -1;
    polled.clear();
    polled.push_back(pollfd{watcher.wakeFd, POLLIN, 0});
    {
      std::lock_guard<std::mutex> hold(watcher.lock);
      const int64_t now = MonotonicClockMs();
      for (const Watched& child : watcher.children) {
        int64_t wait = -1;
        if (child.pidFd >= 0) {
          polled.push_back(pollfd{child.pidFd, POLLIN, 0});
        } else {
          wait = kWatchPollSliceMs;
        }
        if (child.onOutcome && child.deadline >= 0) {
          const int64_t left = child.deadline > now ? child.deadline - now : 0;
          if (wait < 0 || left < wait) wait = left;
        }
        if (wait >= 0 && (timeout < 0 || wait < timeout)) {
          timeout = wait > INT_MAX ? INT_MAX : static_cast<int>(wait);
        }
      }
    }
    if (watcher.wakeFd < 0 && (timeout < 0 || timeout > kWatchPollSliceMs)) {
      timeout = static_cast<int>(kWatchPollSliceMs);  // nothing could wake it for a new child
    }
    const int rc = poll(polled.data(), static_cast<nfds_t>(polled.size()), timeout);
    if (rc < 0 && errno != EINTR) {
      // Out of kernel memory for the poll: pause a little instead of spinning.
      pollfd none{-1, 0, 0};
      poll(&none, 0, static_cast<int>(kWatchPollSliceMs));
    }
    if (rc > 0 && polled[0].revents != 0) DrainWake(watcher);
    {
      std::lock_guard<std::mutex> hold(watcher.lock);
      CollectLocked(watcher, polled, &due);
    }
    for (Due& one : due) {
      if (one.onOutcome) one.onOutcome(one.outcome);
      // Counted as done only once told, so that whoever waits for the count sees the outcome too.
      if (one.reaped) CountChildDone();
    }
    due.clear();
  }
}

}  // namespace

void WatchChildProcess(ChildProcess child, int64_t boundMs,
                       std::function<void(const ChildOutcome&)> onOutcome) {
  if (!child.Running()) {
    if (onOutcome) onOutcome(ChildOutcome{true, kChildStatusLost});
    return;
  }
  Watched entry{-1, -1, boundMs < 0 ? -1 : MonotonicClockMs() + boundMs, std::move(onOutcome)};
  ChildProcessAccess::Release(child, &entry.pid, &entry.pidFd);
  Watcher& watcher = TheWatcher();
  {
    std::lock_guard<std::mutex> hold(watcher.lock);
    if (watcher.wakeFd < 0 && entry.pidFd >= 0) {
      // Without a wake-up descriptor the watcher's poll could not learn of a new child: let it
      // look at every child in slices instead.
      close(entry.pidFd);
      entry.pidFd = -1;
    }
    watcher.children.push_back(std::move(entry));
    if (!watcher.started) {
      NativeThread thread;
      // Should no thread be had now, the children wait in the list for the next call to try again.
      watcher.started =
          StartNativeThread(WatcherLoop, nullptr, 0, true, &thread) == NativeThreadStart::kStarted;
    }
  }
  if (watcher.wakeFd >= 0) Wake(watcher);
}
