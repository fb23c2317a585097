// The chatroom client's reading of a server's log-on bytes around the authentication exchange (the
// banner packet, the welcome message, the UP record) run on a recorded stream: the stream is
// written into one end of a fresh socket pair, that end is shut for writing, and the three steps
// run on the other end, each only after the one before it passed.
//
// The key and the waits are fixed, so a stream recorded under the fixed key reaches every check.
// The fuzz target and the test that keeps its seeds valid share this file.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "sessions/chatroom/room_logon.h"
#include "sessions/chatroom/room_messages.h"
#include "sessions/chatroom/up_record.h"
#include "sessions/control/session_socket.h"

inline constexpr char kRoomFixedKey[] = "the room password";
// The longest stream written: it must fit in the socket pair's buffer, as nobody reads while it is
// written.
inline constexpr size_t kRoomMaxStream = 32768;

// Gives `app` the fixed key (as the chatroom dialog makes the password the session key).
inline void RoomFixedSetup(AppGlobals& app) {
  app.SetShared(app.sessionKey, kRoomFixedKey);
  app.encryptionMode = 1;
  app.compressionLevel = 6;
}

// Runs the three steps of `app` (set up by RoomFixedSetup) on `stream`. Returns how many passed
// (0 to 3; the welcome passes with a busy answer too), or -2 when the stream is too long or no
// socket pair can be made.
inline int ReadRecordedLogon(AppGlobals& app, const uint8_t* stream, size_t size,
                             vqString* welcome = nullptr) {
  if (size > kRoomMaxStream) return -2;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -2;
  size_t written = 0;
  while (written < size) {
    const ssize_t step = send(ends[1], stream + written, size - written, MSG_NOSIGNAL);
    if (step <= 0) break;
    written += static_cast<size_t>(step);
  }
  shutdown(ends[1], SHUT_WR);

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
