/*
 * Moves block frames over one connection, with two ways to receive. Without a deadline a receive
 * goes straight to the socket layer's block calls; with one, it runs through ReceiveBounded, and
 * the length and check-word tests are made here. A caller reads a header first and hands it to
 * ReceiveData, which takes the data length from it. Sends go straight to the socket and are not
 * bounded by the deadline.
 */
#include "sessions/control/cscr_link.h"

#include <algorithm>

#include "support/platform/monotonic_clock.h"

vqSocketError CscrLink::Fail(vqSocketError code) {
  socket_.SetLastError(code);
  return code;
}

long CscrLink::ReceiveBounded(uint8_t* buffer, size_t length, CscrWait wait,
                              vqSocketError* failure) {
  *failure = vqSocketError::kNoError;
  const int64_t waitMs = SocketWaitMilliseconds(wait.seconds, wait.microseconds);
  size_t received = 0;
  while (received < length) {
    // Once the time is up the wait is 0: bytes already queued are still taken, nothing more.
    const int64_t left = std::max<int64_t>(0, *deadlineMs_ - MonotonicClockMs());
    // Recomputed on each pass, so the waits cannot add up past the deadline: a 30 s wait with 2500
    // ms left becomes 2 s and 500000 microseconds.
    const int ms = static_cast<int>(std::min(waitMs, left));
    const int ready = socket_.WaitReadable(handle_, ms / 1000, (ms % 1000) * 1000);
    if (ready <= 0) {
      // Bytes already taken win over the failure: the short count goes back with `*failure` still
      // kNoError, and the caller turns it into its own code.
      if (received > 0) return static_cast<long>(received);
      *failure = ready == 0 ? vqSocketError::kTimedOut : vqSocketError::kReceiveFailed;
      socket_.SetLastError(*failure);
      return -1;
    }
    // Takes what has arrived without waiting again.
    const long step = socket_.Receive(handle_, buffer + received, length - received, 1, 0, 0);
    if (step < 0) {
      if (socket_.LastError() == vqSocketError::kTimedOut) continue;  // readiness without data
      if (received > 0) return static_cast<long>(received);
      *failure = socket_.LastError();
      return -1;
    }
    // A peer that closed after these bytes makes the next wait ready and its receive fail.
    received += static_cast<size_t>(step);
  }
  return static_cast<long>(received);
}

vqSocketError CscrLink::ReceiveHeader(BlockHeader* header, CscrWait wait) {
  if (!deadlineMs_) {
    return socket_.ReceiveBlockHeader(handle_, header, wait.seconds, wait.microseconds);
  }
  BlockHeader received;
  vqSocketError failure;
  const long count =
      ReceiveBounded(reinterpret_cast<uint8_t*>(&received), kBlockHeaderSize, wait, &failure);
  if (count < 0) return Fail(failure);
  if (static_cast<size_t>(count) < kBlockHeaderSize) return Fail(vqSocketError::kBlockHeader);
  // Tested only after the count, since a short read leaves part of `received` unfilled.
  if (received.checkWord != kBlockCheckWord) return Fail(vqSocketError::kBlockSync);
  *header = received;
  // Success goes through Fail too, so an older error does not stay behind as the socket's last
  // error.
  return Fail(vqSocketError::kNoError);
}

vqSocketError CscrLink::ReceiveData(uint8_t* buffer, size_t capacity, const BlockHeader& header,
                                    CscrWait wait) {
  if (!deadlineMs_) {
    return socket_.ReceiveBlockData(handle_, buffer, capacity, header, wait.seconds,
                                    wait.microseconds);
  }
  const uint32_t length = header.length.Get();
  if (length > capacity) return Fail(vqSocketError::kBlockSize);
  // An empty block succeeds at once, without waiting on the socket.
  if (length == 0) return Fail(vqSocketError::kNoError);
  vqSocketError failure;
  const long count = ReceiveBounded(buffer, length, wait, &failure);
  if (count < 0) return Fail(failure);
  if (static_cast<uint32_t>(count) < length) return Fail(vqSocketError::kBlockSize);
  return Fail(vqSocketError::kNoError);
}

vqSocketError CscrLink::SendData(const uint8_t* data, uint32_t length) {
  return socket_.SendBlock(handle_, data, length);
}

vqSocketError CscrLink::SendLetter(char letter) {
  BlockHeader header;
  header.length = 0u;
  vqSocket::InitBlockHeader(&header, letter, 'V');
  return socket_.SendBlockHeader(handle_, header);
}

vqSocketError CscrLink::SendAck() { return socket_.SendBlockAck(handle_); }

vqSocketError CscrLink::SendHeader(const BlockHeader& header) {
  return socket_.SendBlockHeader(handle_, header);
}
