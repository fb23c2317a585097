// The accepting side of the authentication exchange run on a recorded stream of the connecting
// side (frame headers included), fed through a socket pair (feed_socket_pair.h).
//
// Key, entropy, clock, peer address and port are fixed, so the session certificate is the same on
// every run and a recorded stream of a good client reaches every check, up to "CSCR auth
// successful". The fuzz target and the test that keeps its seeds valid share this file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "feed_socket_pair.h"
#include "sessions/control/cscr.h"
#include "sessions/control/session_socket.h"

inline constexpr char kCscrFixedKey[] = "correct horse";
inline constexpr char kCscrFixedAddress[] = "127.0.0.1";
inline constexpr int kCscrFixedPort = 40000;
inline constexpr int64_t kCscrFixedTime = 1700000000;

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

// Runs the accepting side of `app` (set up by CscrFixedSetup) on `stream`, with `options` (null:
// CscrFixedAcceptOptions). Returns its result, or -2 when the stream is longer than kMaxFedStream
// or no socket pair can be made.
inline int AcceptRecordedStream(AppGlobals& app, const uint8_t* stream, size_t size,
                                PeerSession* peerOut = nullptr,
                                const CscrAcceptOptions* options = nullptr) {
  int ends[2];
  if (!FeedSocketPair(stream, size, ends)) return -2;

  PeerSession local;
  PeerSession& peer = peerOut != nullptr ? *peerOut : local;
  CscrFixedPeer(peer);
  peer.AttachConnection(ends[0]);
  SessionSocket socket;
  const CscrAcceptOptions fixed = CscrFixedAcceptOptions();
  const int result = CscrAuthAccept(app, 1, socket, peer, options != nullptr ? *options : fixed);
  peer.CloseConnection();
  close(ends[1]);
  return result;
}
