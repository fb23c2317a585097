// CscrLink: the frames of one side of the authentication exchange on one connection, with the
// waits, the optional deadline and the caps that side keeps.
//
// Every receive waits at most the given wait for the next bytes. With a deadline, every wait is
// also bounded by the time left, and a block that trickles in is cut off when the time is up, so
// the whole exchange ends by the deadline however the peer paces its bytes. Every length from the
// peer is checked against the receiving buffer's capacity before a byte of it is read.
//
// Results are the socket layer's codes (support/net/socket.h), also kept as the socket's last
// error: kTimedOut, kDisconnected or kReceiveFailed when no byte came (kReceiveFailed also when
// the calling worker is cancelled), kBlockHeader or kBlockSize when fewer arrived, kBlockSync for
// a header whose check word is wrong, kBlockSize for a length above the capacity,
// kTransmitFailed or kBlockAck for a send.
//
// Thread safety: the thread that runs the exchange.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "support/net/block_header.h"
#include "support/net/socket.h"

// A wait before each read: seconds and microseconds.
struct CscrWait {
  int seconds = 0;
  int microseconds = 0;
};

class CscrLink {
 public:
  // `deadlineMs`: a MonotonicClockMs() time by which every receive must be over, or none.
  CscrLink(vqSocket& socket, int handle, std::optional<int64_t> deadlineMs = std::nullopt)
      : socket_(socket), handle_(handle), deadlineMs_(deadlineMs) {}

  void SetHandle(int handle) { handle_ = handle; }
  // A link on the same connection whose receives also end by `deadlineMs`.
  CscrLink BoundBy(int64_t deadlineMs) const {
    return CscrLink(socket_, handle_,
                    deadlineMs_ && *deadlineMs_ < deadlineMs ? *deadlineMs_ : deadlineMs);
  }

  // A header into `*header` (written only on success).
  vqSocketError ReceiveHeader(BlockHeader* header, CscrWait wait);
  // The header's length of bytes into `buffer`, which holds `capacity` bytes.
  vqSocketError ReceiveData(uint8_t* buffer, size_t capacity, const BlockHeader& header,
                            CscrWait wait);

  // A data block ('S','V', value 0) of `length` bytes.
  vqSocketError SendData(const uint8_t* data, uint32_t length);
  // A control frame: `letter`,'V', length 0, value 0.
  vqSocketError SendLetter(char letter);
  // The acknowledgement of the socket layer ('W','V'); a failure is kBlockAck.
  vqSocketError SendAck();
  // `header` as it is, without data.
  vqSocketError SendHeader(const BlockHeader& header);

 private:
  // Fills buffer[0..length) with waits bounded by the deadline. Returns the count (a short count
  // when the time ran out or the peer closed after some bytes) or -1 with `*failure` set.
  long ReceiveBounded(uint8_t* buffer, size_t length, CscrWait wait, vqSocketError* failure);
  vqSocketError Fail(vqSocketError code);

  vqSocket& socket_;
  int handle_;
  std::optional<int64_t> deadlineMs_;
};

// The letter of a control frame: the first letter of its kind, (kind >> 8) & 0xFF. Nothing else of
// the kind is looked at.
inline char CscrLetter(const BlockHeader& header) {
  return static_cast<char>((header.kind.Get() >> 8) & 0xFF);
}
