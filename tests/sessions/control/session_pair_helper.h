// Sides of a session for the tests of the control messages: an AppGlobals with recorded windows,
// the test key (mode 1, level 6) and a screen name, whose chat peer record holds one end of a
// connection over 127.0.0.1. The other end is a second side or a raw descriptor the test reads
// and writes itself.
#pragma once

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "seal_test_helper.h"
#include "sessions/control/control_header.h"
#include "sessions/control/session_socket.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/recording_windows.h"

class TestSide {
 public:
  explicit TestSide(const char* screenName);
  // Closes the connection the peer record holds.
  ~TestSide();
  TestSide(const TestSide&) = delete;
  TestSide& operator=(const TestSide&) = delete;

  PeerSession& Peer() { return app.chatPeer; }
  // The status-window reports so far, and whether one of them contains `part`.
  std::vector<std::string> Reports() const;
  bool Reported(const std::string& part) const;

  RecordingWindows windows;  // outlives `app`, which reports through it
  AppGlobals app;
  SessionSocket socket;  // borrows the peer record's handle
};

// Two sides connected to each other.
struct SidePair {
  SidePair() : host("host"), client("client") {}
  bool Open();
  TestSide host;
  TestSide client;
};

// A side and the raw other end of its connection.
struct RawPair {
  RawPair() : side("alice") {}
  ~RawPair() { CloseRaw(); }
  bool Open();
  // Writes bytes on the raw end; false when they did not all go out.
  bool Write(const Bytes& bytes);
  void CloseRaw();
  TestSide side;
  int raw = -1;
};

// A frame header of `length` bytes as the bytes on the wire, optionally with another check word.
Bytes FrameHeaderBytes(uint32_t length, uint32_t checkWord = 0xFEFE);

// One message as the receive thread takes it: frame, sealed header, Validate and, for the letters
// that carry a body (S, W, a, and s with a value), the raw body and its unseal.
struct ReceivedMessage {
  int frame = 0;       // ReceiveFramedMessage's result
  int header = 0;      // DecryptControlHeader's result
  int valid = 0;       // Validate's result
  int raw = 0;         // ReceiveRawData's result (0 when there is no body)
  int unsealed = 0;    // UnsealBlock's result (0 when there is no body)
  ControlHeader head{};
  std::string body;
  vqCipherError code = vqCipherError::kOk;
  bool Whole() const { return frame == 1 && header == 1 && valid == 1; }
};
ReceivedMessage ReceiveMessage(TestSide& side, const char* name = "SPPC TK", int fixedTimeout = 0);
