// A live session for the tests of the receive thread: our side ("alice", with the session
// objects, recorded windows and the receive thread running on its chat peer's connection) and a
// scripted partner ("bob") at the other end of a connection over 127.0.0.1, who sends and reads
// with the control calls themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session_pair_helper.h"
#include "sessions/control/session_objects.h"
#include "tests/common/recording_windows.h"

using Kind = RecordingWindows::Kind;

class LiveSession {
 public:
  LiveSession();
  // Stops the receive thread (forced) before either side goes.
  ~LiveSession();
  LiveSession(const LiveSession&) = delete;
  LiveSession& operator=(const LiveSession&) = delete;

  // Connects the two sides; alice's session is connected to "bob" at 127.0.0.1 (the partner's
  // port), with AppGlobals::peerAddress set. False on failure.
  bool Open();
  // Starts the receive thread and waits for its start report. False on failure.
  bool Start();
  // Open and Start.
  bool OpenAndStart() { return Open() && Start(); }
  SessionObjects& Objects() { return *local.app.sessions; }
  vqThreadRecord*& Slot() { return Objects().receiveThreadRecord; }
  // True once the run of the receive thread has ended by itself (its end is done).
  bool WaitForRunEnd();
  // What Run returned. REQUIRES: WaitForRunEnd returned true.
  int RunResult();

  // ---- The partner's side ----
  // A control message with no body, or with `body` sealed behind it (value = its sealed length).
  int Send(char letter, uint32_t value = 0);
  int SendBody(char letter, const std::string& body);
  // A frame with `payload` as its sealed header (made by the test), and raw bytes behind it.
  bool SendFrame(const Bytes& payload);
  bool SendRaw(const Bytes& bytes);
  // The next whole message the partner gets (see ReceiveMessage).
  ReceivedMessage Receive() { return ReceiveMessage(partner); }
  // True when the partner's next read finds the end of the stream, with nothing before it.
  bool PartnerSeesEnd();
  // True when nothing arrives for the partner within `ms`, and the connection is still open.
  bool PartnerHearsNothing(int ms);

  // ---- What alice's windows showed ----
  // Waits until a conversation line equal to `text` was shown.
  bool WaitForConversation(const std::string& text);
  // Waits until a report contains `part`.
  bool WaitForReport(const std::string& part);
  // Conversation lines after the session's start line, in order.
  std::vector<RecordingWindows::Call> Conversation() const;
  std::vector<std::string> ConversationTexts() const;
  // The status-window lines that continue the keystroke echo (newlineFirst 0).
  std::vector<std::string> Echoes() const;
  // A count of the reports that contain `part`.
  size_t ReportCount(const std::string& part) const;
  // Sends one more chat line and waits until the receive thread is done with it: proof that the
  // session goes on.
  bool SessionGoesOn();

  TestSide local;
  TestSide partner;
};

// A 271-byte header image sealed in `mode` under the test key (mode 0: in clear).
Bytes SealedHeader(const ControlHeader& header, int mode = 1);
