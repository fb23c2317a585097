// vqSocket transfers: whole-buffer receives and sends with bounded, cancellable waits.
#include <climits>
#include <cstdint>

#include "support/net/socket.h"
#include "support/platform/socket_io.h"
#include "support/threads/cancellation.h"

// Moves whole buffers over a socket by repeating partial receives and sends until the length is
// reached, a wait runs out or the connection fails. Each pass tries the transfer first and waits
// only when the socket would block. Receives go through ReceiveSome, so bytes held by the
// read-ahead come before new ones from the system. The time limit applies to each wait, not to the
// whole transfer.
int SocketWaitMilliseconds(int seconds, int microseconds) {
  int64_t total = 0;
  if (seconds > 0) total += static_cast<int64_t>(seconds) * 1000;
  // Rounded up so that a short wait does not become zero: 1 microsecond gives 1 ms, 1500 give 2
  // ms. Negative parts count as zero.
  if (microseconds > 0) total += (static_cast<int64_t>(microseconds) + 999) / 1000;
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

int vqSocket::WaitReadable(int handle, int seconds, int microseconds) {
  if (handle < 0) return 0;
  // Bytes held by the read-ahead have left the system's queue, so SocketWait could time out
  // although there is data to read.
  if (BytesAhead(handle) > 0) return 1;
  switch (SocketWait(handle, SocketWaitFor::kReadable,
                     SocketWaitMilliseconds(seconds, microseconds), CurrentThreadWakeFd())) {
    case SocketWaitResult::kReady: return 1;
    case SocketWaitResult::kTimedOut: return 0;
    default: return -1;
  }
}

// Without waitFlag the timeout is -1, a value SocketWaitMilliseconds never returns.
long vqSocket::Receive(int handle, void* buffer, size_t length, int waitFlag, int seconds,
                       int microseconds, int flags) {
  vqSocketError failure;
  return ReceiveCounted(handle, buffer, length,
                        waitFlag ? SocketWaitMilliseconds(seconds, microseconds) : -1, flags,
                        &failure);
}

// Returns the bytes received, which may be fewer than length, or -1 when none came before a
// failure. If 12 of 20 bytes arrive and the wait then times out, the result is 12 and *failure
// stays kNoError; if the peer closes instead, the result is still 12 but *failure is
// kDisconnected. Callers must therefore compare the count with length.
long vqSocket::ReceiveCounted(int handle, void* buffer, size_t length, int timeoutMs, int flags,
                              vqSocketError* failure) {
  *failure = vqSocketError::kNoError;
  bytesReceived_.store(0, std::memory_order_relaxed);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  const int wakeFd = CurrentThreadWakeFd();
  size_t received = 0;
  while (received < length) {
    // Bytes that are already here are taken at once; the wait comes only when none are. A
    // cancelled worker stops here as it would in the wait.
    long step = kSocketFailed;
    if (handle >= 0 && !CurrentThreadCancelRequested()) {
      step = ReceiveSome(handle, out + received, length - received, flags);
    }
    if (step == kSocketWouldBlock) {
      const SocketWaitResult ready =
          SocketWait(handle, SocketWaitFor::kReadable, timeoutMs, wakeFd);
      // Ready only means another try: the loop checks for cancellation again before it receives.
      if (ready == SocketWaitResult::kReady) continue;
      step = kSocketFailed;
      if (ready == SocketWaitResult::kTimedOut) {
        if (received > 0) return static_cast<long>(received);
        *failure = vqSocketError::kTimedOut;
        SetError(*failure);
        return -1;
      }
    } else if (handle < 0) {
      if (received > 0) return static_cast<long>(received);
      *failure = vqSocketError::kTimedOut;
      SetError(*failure);
      return -1;
    }
    // Zero is the peer's end of stream. A cancelled thread arrives here with kSocketFailed and so
    // reports kReceiveFailed.
    if (step <= 0) {
      *failure = step == 0 ? vqSocketError::kDisconnected : vqSocketError::kReceiveFailed;
      SetError(*failure);
      return received > 0 ? static_cast<long>(received) : -1;
    }
    received += static_cast<size_t>(step);
    bytesReceived_.store(static_cast<int64_t>(received), std::memory_order_relaxed);
    // A peek leaves the bytes queued: another step would see the same bytes again (and the
    // socket stays readable, so no wait would hold it back). One look is all a peek can take.
    if ((flags & kSocketFlagPeek) != 0) break;
  }
  return static_cast<long>(received);
}

long vqSocket::ReceiveWait(int handle, void* buffer, size_t length, int seconds,
                           int microseconds, int flags) {
  return Receive(handle, buffer, length, 1, seconds, microseconds, flags);
}

// Returns after the first successful step with whatever it gave, up to length. A disconnect
// returns 0 here, where ReceiveCounted returns -1 if nothing came. bytesReceived_ is not updated.
long vqSocket::ReceiveAvailable(int handle, void* buffer, size_t length, int timeoutMs) {
  const int wakeFd = CurrentThreadWakeFd();
  for (;;) {
    if (handle < 0) {
      SetError(vqSocketError::kTimedOut);
      return -1;
    }
    // As in ReceiveCounted: what is here is taken first, and a zero wait takes only that.
    long step = kSocketFailed;
    if (!CurrentThreadCancelRequested()) step = ReceiveSome(handle, buffer, length, 0);
    if (step == kSocketWouldBlock) {
      const SocketWaitResult ready = timeoutMs == 0 ? SocketWaitResult::kTimedOut
                                                    : SocketWait(handle, SocketWaitFor::kReadable,
                                                                 timeoutMs, wakeFd);
      if (ready == SocketWaitResult::kReady) continue;
      if (ready == SocketWaitResult::kTimedOut) {
        SetError(vqSocketError::kTimedOut);
        return -1;
      }
      step = kSocketFailed;
    }
    if (step == 0) {
      SetError(vqSocketError::kDisconnected);
      return 0;
    }
    if (step < 0) {
      SetError(vqSocketError::kReceiveFailed);
      return -1;
    }
    return step;
  }
}

// SendPieces loads this value at each wait, so a change also reaches a send already under way,
// from its next wait on.
void vqSocket::SetSendWait(int seconds, int microseconds) {
  sendWaitMs_.store(SocketWaitMilliseconds(seconds, microseconds), std::memory_order_relaxed);
}

// Sends two buffers as one run of bytes, with sent counting across both. With 20 and 100 bytes,
// sent = 15 leaves 5 of the first plus all of the second for the pair call; sent = 50 continues at
// tail + 30 with 70 left. Returns the total or -1, never a partial count; after a failure
// bytesSent_ still tells how much went out.
long vqSocket::SendPieces(int handle, const void* first, size_t firstLength, const void* second,
                          size_t secondLength, int flags) {
  bytesSent_.store(0, std::memory_order_relaxed);
  const uint8_t* head = static_cast<const uint8_t*>(first);
  const uint8_t* tail = static_cast<const uint8_t*>(second);
  const size_t total = firstLength + secondLength;
  const int wakeFd = CurrentThreadWakeFd();
  size_t sent = 0;
  while (sent < total) {
    long step = kSocketFailed;
    if (handle >= 0) {
      if (sent < firstLength && secondLength > 0) {
        step = SocketSendSomePair(handle, head + sent, firstLength - sent, tail, secondLength);
      } else if (sent < firstLength) {
        step = SocketSendSome(handle, head + sent, firstLength - sent, flags);
      } else {
        step = SocketSendSome(handle, tail + (sent - firstLength), total - sent, flags);
      }
    }
    if (step > 0) {
      sent += static_cast<size_t>(step);
      bytesSent_.store(static_cast<int64_t>(sent), std::memory_order_relaxed);
      continue;
    }
    // The peer is not taking bytes: wait for room, but not for ever.
    if ((step == kSocketWouldBlock || step == 0) &&
        SocketWait(handle, SocketWaitFor::kWritable, sendWaitMs_.load(std::memory_order_relaxed),
                   wakeFd) == SocketWaitResult::kReady) {
      continue;
    }
    SetError(vqSocketError::kTransmitFailed);
    return -1;
  }
  return static_cast<long>(sent);
}

// A second length of 0 keeps SendPieces on its single-buffer call, so the null pointer is never
// used.
long vqSocket::Send(int handle, const void* data, size_t length, int flags) {
  return SendPieces(handle, data, length, nullptr, 0, flags);
}

long vqSocket::SendAll(const void* data, size_t length, int flags) {
  return Send(Handle(), data, length, flags);
}
