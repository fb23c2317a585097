// The chatroom client's reading of a server's log-on bytes around the authentication exchange (the
// banner packet, the welcome message, the UP record) run on a recorded stream fed through a socket
// pair (feed_socket_pair.h), each step only after the one before it passed.
//
// The key and the waits are fixed, so a stream recorded under the fixed key reaches every check.
// The fuzz target and the test that keeps its seeds valid share this file.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "feed_socket_pair.h"
#include "sessions/chatroom/room_logon.h"
#include "sessions/chatroom/room_messages.h"
#include "sessions/chatroom/up_record.h"
#include "sessions/control/session_socket.h"

inline constexpr char kRoomFixedKey[] = "the room password";

// Gives `app` the fixed key (as the chatroom dialog makes the password the session key).
inline void RoomFixedSetup(AppGlobals& app) {
  app.SetShared(app.sessionKey, kRoomFixedKey);
  app.encryptionMode = 1;
  app.compressionLevel = 6;
}

// Runs the three steps of `app` (set up by RoomFixedSetup) on `stream`. Returns how many passed
// (0 to 3; the welcome passes with a busy answer too), or -2 when the stream is longer than
// kMaxFedStream or no socket pair can be made.
inline int ReadRecordedLogon(AppGlobals& app, const uint8_t* stream, size_t size,
                             vqString* welcome = nullptr) {
  int ends[2];
  if (!FeedSocketPair(stream, size, ends)) return -2;

  PeerSession peer;
  peer.SetAddress("127.0.0.1");
  peer.peerPort = 49152;
  peer.timeoutSeconds = 5;
  peer.AttachConnection(ends[0]);
  SessionSocket socket;
  SppcrUpRecord record;
  vqString text;
  int passed = 0;
  if (ReadRoomBanner(app, 1, socket, peer) == 1) {
    passed = 1;
    if (ReadWelcomeMessage(app, 1, socket, peer, &text) >= 0) {
      passed = 2;
      if (ReadUpRecord(app, 1, socket, peer, &record) == 1) passed = 3;
    }
  }
  if (welcome != nullptr) *welcome = text;
  peer.CloseConnection();
  close(ends[1]);
  return passed;
}
