// One-step socket transfers and the cancellable wait (see socket_io.h).
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>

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
    int result = poll(watched, count, remaining);
    if (result < 0) {
      if (errno != EINTR) return SocketWaitResult::kFailed;
      // A signal: wait again for what is left of the time.
      if (deadline >= 0) {
        int64_t left = deadline - MonotonicMilliseconds();
        remaining = left > 0 ? static_cast<int>(left) : 0;
      }
      continue;
    }
    if (result == 0) return SocketWaitResult::kTimedOut;
    if (wakeSlot >= 0 && watched[wakeSlot].revents != 0) return SocketWaitResult::kCancelled;
    if (socketSlot >= 0 && watched[socketSlot].revents != 0) {
      // POLLNVAL: not an open descriptor; the next step would fail, so say so now.
      if (watched[socketSlot].revents & POLLNVAL) return SocketWaitResult::kFailed;
      return SocketWaitResult::kReady;
    }
  }
}
