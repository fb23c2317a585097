// A recorded stream played to code that reads a connection: the stream is written into one end of
// a fresh socket pair and that end is shut for writing, so the reader meets the stream and then
// the connection's end, never a wait. The fuzz harnesses and the tests that replay their seeds
// share this file.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "support/platform/transfer_fully.h"

// The longest stream fed: it must fit in the socket pair's buffer, as nobody reads while it is
// written.
inline constexpr size_t kMaxFedStream = 32768;

// Makes a socket pair and writes stream[0..size) into `ends[1]`, then shuts that end for writing:
// `ends[0]` reads the stream. The caller closes both ends; `ends[1]` stays open until the reading
// side is done, so that what it sends back is taken in rather than refused. False (nothing open)
// when the stream is longer than kMaxFedStream or no pair can be made.
inline bool FeedSocketPair(const uint8_t* stream, size_t size, int ends[2]) {
  if (size > kMaxFedStream) return false;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  TransferFully(size, [&](size_t done) {
    return static_cast<int64_t>(send(ends[1], stream + done, size - done, MSG_NOSIGNAL));
  });
  shutdown(ends[1], SHUT_WR);
  return true;
}
