// The accepting side of the authentication exchange run on a recorded stream of the connecting
// side (frame headers included): the stream is written into one end of a fresh socket pair, that
// end is shut for writing, and the accepting side runs on the other end.
//
// Key, entropy, clock, peer address and port are fixed, so the session certificate is the same on
// every run and a recorded stream of a good client reaches every check, up to "CSCR auth
// successful". The fuzz target and the test that keeps its seeds valid share this file.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "sessions/control/cscr.h"
#include "sessions/control/session_socket.h"

inline constexpr char kCscrFixedKey[] = "correct horse";
inline constexpr char kCscrFixedAddress[] = "127.0.0.1";
inline constexpr int kCscrFixedPort = 40000;
inline constexpr int64_t kCscrFixedTime = 1700000000;
// The longest stream written: it must fit in the socket pair's buffer, as nobody reads while it is
// written.
inline constexpr size_t kCscrMaxStream = 32768;

inline int CscrFixedEntropy(uint8_t* buffer, int length) {
  for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(7 * i + 1);
  return length;
}

inline int64_t CscrFixedClock() { return kCscrFixedTime; }

inline CscrAcceptOptions CscrFixedAcceptOptions() {
  CscrAcceptOptions options;
  options.sources.random = CscrFixedEntropy;
  options.sources.counter = CscrFixedEntropy;
  options.sources.clock = CscrFixedClock;
  return options;
}

// Gives `app` the fixed key (a short wait: the stream ends in a shut end, never in silence).
inline void CscrFixedSetup(AppGlobals& app) {
  app.SetShared(app.sessionKey, kCscrFixedKey);
  app.authTimeout = 5;
}

// Gives `peer` the fixed address, port and wait.
inline void CscrFixedPeer(PeerSession& peer) {
  peer.SetAddress(kCscrFixedAddress);
  peer.peerPort = kCscrFixedPort;
  peer.timeoutSeconds = 5;
  peer.timeoutMicroseconds = 0;
}

// Runs the accepting side of `app` (set up by CscrFixedSetup) on `stream`. Returns its result, or
// -2 when the stream is too long or no socket pair can be made.
inline int AcceptRecordedStream(AppGlobals& app, const uint8_t* stream, size_t size,
                                PeerSession* peerOut = nullptr) {
  if (size > kCscrMaxStream) return -2;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -2;
  size_t written = 0;
  while (written < size) {
    const ssize_t step = send(ends[1], stream + written, size - written, MSG_NOSIGNAL);
    if (step <= 0) break;
    written += static_cast<size_t>(step);
  }
  shutdown(ends[1], SHUT_WR);

  PeerSession local;
  PeerSession& peer = peerOut != nullptr ? *peerOut : local;
  CscrFixedPeer(peer);
  peer.AttachConnection(ends[0]);
  SessionSocket socket;
  const int result = CscrAuthAccept(app, 1, socket, peer, CscrFixedAcceptOptions());
  peer.CloseConnection();
  close(ends[1]);
  return result;
}
