/*
 * Drives alice's real receive thread from the test's own thread: Open joins two sides over
 * loopback, Start launches the thread, and the send calls write from bob's end of that connection.
 * What the thread makes of those bytes is not read from it directly; the tests see it in alice's
 * recorded windows, in the thread record, or in what comes back on bob's socket. Open has to
 * succeed before Start or a partner call, since these use the sockets it attaches.
 */
#include "live_session_helper.h"

#include "sessions/chat/session_end.h"
#include "sessions/control/control_message.h"
#include "sessions/control/framing.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/wait_until.h"

LiveSession::LiveSession() : local("alice"), partner("bob") { AttachSessionObjects(local.app); }

LiveSession::~LiveSession() { StopReceiveThread(local.app, 1); }

bool LiveSession::Open() {
  LoopbackPair loop;
  if (!loop.Open()) return false;
  // Each peer takes its handle out of the pair, so the connection outlives this local when Open
  // returns.
  local.Peer().AttachConnection(loop.listener.ReleaseAccepted());
  partner.Peer().AttachConnection(loop.client.ReleaseHandle());
  local.Peer().SetScreenName("bob");
  local.Peer().SetUserName("bob");
  local.Peer().SetAddress("127.0.0.1");
  // Bob's local port is the remote port as alice sees it.
  local.Peer().peerPort = LocalPort(partner.Peer().socketHandle.load());
  local.app.SetShared(local.app.peerAddress, "127.0.0.1");
  local.app.connected = 1;
  return true;
}

bool LiveSession::Start() {
  if (StartThreadRun(Objects(), Objects().receiveThread, Slot()) != kThreadNoError) return false;
  return WaitForReport("session started");
}

bool LiveSession::WaitForRunEnd() {
  return WaitUntil([&] {
    // The lock is taken afresh for each check and not held across the wait, so the receive thread
    // can get it to record its end. An empty slot counts as not ended.
    std::lock_guard<std::mutex> hold(Objects().recordLock);
    return Slot() != nullptr && Slot()->State() == kThreadExited;
  });
}

int LiveSession::RunResult() {
  std::lock_guard<std::mutex> hold(Objects().recordLock);
  // -99 stands for no record at all; the state is not checked here.
  return Slot() != nullptr ? Slot()->ExitValue() : -99;
}

// The value goes out as given with no body behind it, so a test can announce a length and then
// send other bytes, or none.
int LiveSession::Send(char letter, uint32_t value) {
  return SendControlMessage(partner.app, 0, partner.socket, partner.Peer(), "test", letter, value,
                            nullptr, 0);
}

int LiveSession::SendBody(char letter, const std::string& body) {
  return SendControlMessage(partner.app, 0, partner.socket, partner.Peer(), "test", letter, 0,
                            reinterpret_cast<const uint8_t*>(body.data()),
                            static_cast<uint32_t>(body.size()));
}

bool LiveSession::SendFrame(const Bytes& payload) {
  vqByteBuffer buffer;
  if (buffer.Assign(payload.data(), static_cast<uint32_t>(payload.size())) == 0) return false;
  return SendFramedMessage(partner.app, 0, partner.socket, partner.Peer(), "test", buffer) == 1;
}

bool LiveSession::SendRaw(const Bytes& bytes) {
  vqSocket writer;
  // Goes straight to the handle with no framing; a partial send counts as failure.
  return writer.Send(partner.Peer().socketHandle.load(), bytes.data(), bytes.size()) ==
         static_cast<long>(bytes.size());
}

bool LiveSession::PartnerSeesEnd() {
  vqSocket reader;
  uint8_t byte;
  // Waits up to five seconds. A byte that arrives makes the result positive, and a timeout leaves
  // another error, so both give false.
  return reader.Receive(partner.Peer().socketHandle.load(), &byte, 1, 1, 5, 0) <= 0 &&
         reader.LastError() == vqSocketError::kDisconnected;
}

bool LiveSession::PartnerHearsNothing(int ms) {
  vqSocket reader;
  uint8_t byte;
  return reader.Receive(partner.Peer().socketHandle.load(), &byte, 1, 1, 0, ms * 1000) < 0 &&
         reader.LastError() == vqSocketError::kTimedOut;
}

bool LiveSession::WaitForConversation(const std::string& text) {
  return local.windows.WaitFor([&](const std::vector<RecordingWindows::Call>& calls) {
    for (const RecordingWindows::Call& call : calls) {
      if (call.kind == Kind::kConversation && call.text == text) return true;
    }
    return false;
  });
}

bool LiveSession::WaitForReport(const std::string& part) {
  return local.windows.WaitFor([&](const std::vector<RecordingWindows::Call>& calls) {
    for (const RecordingWindows::Call& call : calls) {
      if (call.kind == Kind::kStatusLine && call.text.find(part) != std::string::npos) return true;
    }
    return false;
  });
}

std::vector<RecordingWindows::Call> LiveSession::Conversation() const {
  std::vector<RecordingWindows::Call> lines = local.windows.CallsOf(Kind::kConversation);
  // Only a leading start line is dropped; when the first line is something else, nothing is lost.
  if (!lines.empty() &&
      lines.front().text.find(" chat session started at: ") != std::string::npos) {
    lines.erase(lines.begin());
  }
  return lines;
}

std::vector<std::string> LiveSession::ConversationTexts() const {
  std::vector<std::string> texts;
  for (const RecordingWindows::Call& call : Conversation()) texts.push_back(call.text);
  return texts;
}

std::vector<std::string> LiveSession::Echoes() const {
  std::vector<std::string> echoes;
  for (const RecordingWindows::Call& call : local.windows.CallsOf(Kind::kStatusLine)) {
    if (call.b == 0) echoes.push_back(call.text);
  }
  return echoes;
}

size_t LiveSession::ReportCount(const std::string& part) const {
  return local.windows.CountContaining(Kind::kStatusLine, part);
}

bool LiveSession::SessionGoesOn() {
  if (SendBody('S', "still here") != 1) return false;
  // Its line, and after it the status bar's note (the last thing the receive thread does for it).
  return local.windows.WaitFor([](const std::vector<RecordingWindows::Call>& calls) {
    // The note counts only after the line: in note, line, note, the first belongs to an earlier
    // message and is passed over, and the second ends the wait.
    bool shown = false;
    for (const RecordingWindows::Call& call : calls) {
      if (call.kind == Kind::kConversation && call.text == "bob Says>\nstill here\n\n") {
        shown = true;
      } else if (shown && call.kind == Kind::kStatusBar && call.text == "bob sent text message") {
        return true;
      }
    }
    return false;
  });
}

Bytes SealedHeader(const ControlHeader& header, int mode) {
  const uint8_t* image = reinterpret_cast<const uint8_t*>(&header);
  // The header is compressed before it is sealed, and its fields go in unchecked, so a test can
  // seal a malformed one for SendFrame.
  return SealStream(Compress2(Bytes(image, image + sizeof header), 6), mode);
}
