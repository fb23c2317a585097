// One-step socket transfers and the cancellable wait (see socket_io.h).
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>

#include <vector>

#include "support/platform/socket_io.h"

namespace {

int SystemFlags(int flags) {
  int out = 0;
  if (flags & kSocketFlagOutOfBand) out |= MSG_OOB;
  if (flags & kSocketFlagPeek) out |= MSG_PEEK;
  return out;
}

long StepResult(ssize_t result) {
  if (result >= 0) return static_cast<long>(result);
  if (errno == EAGAIN || errno == EWOULDBLOCK) return kSocketWouldBlock;
  return kSocketFailed;
}

int64_t MonotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// poll() until something is ready, the deadline (-1: none) passes or poll fails; a signal makes
// it wait again for what is left of the time (`*remaining`, -1 for no limit). poll's result.
int PollLeft(pollfd* watched, size_t count, int64_t deadline, int* remaining) {
  for (;;) {
    const int result = poll(watched, static_cast<nfds_t>(count), *remaining);
    if (result >= 0 || errno != EINTR) return result;
    if (deadline >= 0) {
      const int64_t left = deadline - MonotonicMilliseconds();
      *remaining = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

}  // namespace

long SocketReceiveSome(int fd, void* buffer, size_t length, int flags) {
  ssize_t result;
  do {
    result = recv(fd, buffer, length, SystemFlags(flags) | MSG_DONTWAIT);
  } while (result < 0 && errno == EINTR);
  return StepResult(result);
}

long SocketSendSome(int fd, const void* data, size_t length, int flags) {
  ssize_t result;
  do {
    result = send(fd, data, length, SystemFlags(flags) | MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (result < 0 && errno == EINTR);
  return StepResult(result);
}

long SocketSendSomePair(int fd, const void* first, size_t firstLength, const void* second,
                        size_t secondLength) {
  // sendmsg is writev with flags: MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE.
  iovec pieces[2];
  pieces[0].iov_base = const_cast<void*>(first);
  pieces[0].iov_len = firstLength;
  pieces[1].iov_base = const_cast<void*>(second);
  pieces[1].iov_len = secondLength;
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = secondLength > 0 ? 2 : 1;
  ssize_t result;
  do {
    result = sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (result < 0 && errno == EINTR);
  return StepResult(result);
}

SocketWaitResult SocketWait(int fd, SocketWaitFor what, int timeoutMs, int wakeFd) {
  pollfd watched[2];
  nfds_t count = 0;
  int socketSlot = -1;
  int wakeSlot = -1;
  if (fd >= 0) {
    socketSlot = static_cast<int>(count);
    watched[count++] = {fd, static_cast<short>(what == SocketWaitFor::kReadable ? POLLIN : POLLOUT),
                        0};
  }
  if (wakeFd >= 0) {
    wakeSlot = static_cast<int>(count);
    watched[count++] = {wakeFd, POLLIN, 0};
  }
  // Nothing to watch and no time limit would sleep for ever.
  if (count == 0 && timeoutMs < 0) return SocketWaitResult::kFailed;
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMilliseconds() + timeoutMs;
  int remaining = timeoutMs < 0 ? -1 : timeoutMs;
  for (;;) {
    const int result = PollLeft(watched, count, deadline, &remaining);
    if (result < 0) return SocketWaitResult::kFailed;
    if (result == 0) return SocketWaitResult::kTimedOut;
    if (wakeSlot >= 0 && watched[wakeSlot].revents != 0) return SocketWaitResult::kCancelled;
    if (socketSlot >= 0 && watched[socketSlot].revents != 0) {
      // POLLNVAL: not an open descriptor; the next step would fail, so say so now.
      if (watched[socketSlot].revents & POLLNVAL) return SocketWaitResult::kFailed;
      return SocketWaitResult::kReady;
    }
  }
}

SocketWaitResult SocketWaitAnyReadable(const int* fds, bool* readable, size_t count,
                                       int timeoutMs, int wakeFd) {
  std::vector<pollfd> watched;
  watched.reserve(count + 1);
  for (size_t i = 0; i < count; ++i) {
    readable[i] = false;
    // A skipped descriptor is watched as -1, which poll passes over, so slots keep their index.
    watched.push_back({fds[i] >= 0 ? fds[i] : -1, POLLIN, 0});
  }
  if (wakeFd >= 0) watched.push_back({wakeFd, POLLIN, 0});
  if (watched.empty() && timeoutMs < 0) return SocketWaitResult::kFailed;  // would never end
  const int64_t deadline = timeoutMs < 0 ? -1 : MonotonicMilliseconds() + timeoutMs;
  int remaining = timeoutMs < 0 ? -1 : timeoutMs;
  const int result = PollLeft(watched.data(), watched.size(), deadline, &remaining);
  if (result < 0) return SocketWaitResult::kFailed;
  if (result == 0) return SocketWaitResult::kTimedOut;
  if (wakeFd >= 0 && watched.back().revents != 0) return SocketWaitResult::kCancelled;
  for (size_t i = 0; i < count; ++i) {
    if (watched[i].revents & POLLNVAL) {
      for (size_t j = 0; j < count; ++j) readable[j] = false;
      return SocketWaitResult::kFailed;
    }
    readable[i] = watched[i].revents != 0;
  }
  return SocketWaitResult::kReady;
}
