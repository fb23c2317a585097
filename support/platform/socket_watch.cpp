/*
 * Keeps descriptors registered in one epoll set and waits in two steps: a poll on the set and the
 * wake-up descriptor, then a zero-timeout epoll_wait that copies out the tokens given to Add.
 * Without an open set, Add and Wait report failure and Remove does nothing.
 */
#include "support/platform/socket_watch.h"

#include <errno.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

SocketWatch::SocketWatch() : set_(epoll_create1(EPOLL_CLOEXEC)) {}

SocketWatch::~SocketWatch() {
  if (set_ >= 0) close(set_);
}

bool SocketWatch::Add(int fd, uint64_t token) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP;
  event.data.u64 = token;
  return set_ >= 0 && epoll_ctl(set_, EPOLL_CTL_ADD, fd, &event) == 0;
}

void SocketWatch::Remove(int fd) {
  if (set_ >= 0 && fd >= 0) (void)epoll_ctl(set_, EPOLL_CTL_DEL, fd, nullptr);
}

SocketWaitResult SocketWatch::Wait(std::vector<uint64_t>* ready, size_t most, int timeoutMs,
                                   int wakeFd) {
  ready->clear();
  if (set_ < 0) return SocketWaitResult::kFailed;
  // The set itself is readable while a watched descriptor is: one poll waits on it and on the
  // wake-up descriptor, then the set is read without waiting.
  pollfd fds[2] = {{set_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  int got;
  do {
    got = poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return SocketWaitResult::kFailed;
  // Tested before the set is read, so a wake-up wins over ready descriptors; being
  // level-triggered, those still readable are reported by the next wait.
  if (wakeFd >= 0 && fds[1].revents != 0) return SocketWaitResult::kCancelled;
  if (got == 0) return SocketWaitResult::kTimedOut;
  events_.resize(most > 0 ? most : 1);
  int count;
  do {
    count = epoll_wait(set_, events_.data(), static_cast<int>(events_.size()), 0);
  } while (count < 0 && errno == EINTR);
  if (count < 0) return SocketWaitResult::kFailed;
  for (int i = 0; i < count; ++i) ready->push_back(events_[static_cast<size_t>(i)].data.u64);
  // If the readiness has gone by the time the set is read, `count` is 0 and the result is kReady
  // with no tokens.
  return SocketWaitResult::kReady;
}
