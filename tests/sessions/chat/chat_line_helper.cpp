#include "chat_line_helper.h"

#include "sessions/control/thread_runs.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/wait_until.h"

namespace {

constexpr int kHandshakeSeconds = 20;  // generous: a loaded machine under a sanitizer

bool AnyCall(const RecordingWindows& windows, Kind kind, const std::string& part, bool whole) {
  return windows.WaitFor([&](const std::vector<RecordingWindows::Call>& calls) {
    for (const RecordingWindows::Call& call : calls) {
      if (call.kind != kind) continue;
      if (whole ? call.text == part : call.text.find(part) != std::string::npos) return true;
    }
    return false;
  }, std::chrono::seconds(30));
}

size_t CountOf(const std::vector<std::string>& texts, const std::string& part) {
  size_t count = 0;
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace

ChatSide::ChatSide(const char* screenName) : TestSide(screenName) {
  AttachSessionObjects(app);
  app.waits.bindRetryPauseMs = 0;
  app.waits.acceptRetryPauseMs = 0;
  app.authTimeout = kHandshakeSeconds;
  app.sessionTimeout = kHandshakeSeconds;
  app.enableAudio = 0;
  app.SetShared(app.bannerText, "Authorised partners only.\r\n");
}

ChatSide::~ChatSide() { app.sessions.reset(); }

bool ChatSide::WaitForConversation(const std::string& text) {
  return AnyCall(windows, Kind::kConversation, text, true);
}

bool ChatSide::WaitForReport(const std::string& part) {
  return AnyCall(windows, Kind::kStatusLine, part, false);
}

bool ChatSide::WaitForEvent(const std::string& text) {
  return AnyCall(windows, Kind::kEventText, text, true);
}

std::vector<int> ChatSide::Lights() const {
  std::vector<int> states;
  for (const RecordingWindows::Call& call : windows.CallsOf(Kind::kConnection)) {
    states.push_back(call.a);
  }
  return states;
}

size_t ChatSide::ReportCount(const std::string& part) const { return CountOf(Reports(), part); }

size_t ChatSide::ConversationCount(const std::string& part) const {
  return CountOf(Conversation(), part);
}

bool ChatSide::SessionRunning() {
  std::lock_guard<std::mutex> hold(Objects().recordLock);
  const vqThreadRecord* run = Objects().receiveThreadRecord;
  return run != nullptr && run->State() == kThreadRunning && app.connected.load() != 0 &&
         app.receiveThreadRunning.load() != 0;
}

bool ChatSide::WaitForSessionEnd() {
  return WaitUntil([&] {
    std::lock_guard<std::mutex> hold(Objects().recordLock);
    const vqThreadRecord* run = Objects().receiveThreadRecord;
    return (run == nullptr || run->State() == kThreadExited) && app.connected.load() == 0;
  });
}

ChatLine::ChatLine() : host("alice"), client("bob") {}

ChatLine::~ChatLine() {
  // The client first: its session's end reaches the host while the host still runs.
  client.app.sessions.reset();
  host.app.sessions.reset();
}

bool ChatLine::Host() {
  SppcServerThread& server = host.Objects().serverThread;
  if (server.OpenListenSocket(0, kLoopback) != 0) return false;
  port = LocalPort(server.Handle());
  host.app.chatPort = port;
  return port != 0 && StartThreadRun(host.Objects(), server, host.Objects().serverThreadRecord) ==
                          kThreadNoError;
}

bool ChatLine::StartConnect(ChatSide& side, int toPort, const char* address) {
  side.app.SetShared(side.app.serverAddress, address);
  side.app.chatPort = toPort != 0 ? toPort : port;
  SessionObjects& objects = side.Objects();
  // The record of an earlier attempt is dropped by the start.
  return StartThreadRun(objects, objects.clientThread, objects.clientThreadRecord) ==
         kThreadNoError;
}

int ChatLine::Connect(ChatSide& side, int toPort, const char* address) {
  if (!StartConnect(side, toPort, address)) return -98;
  SessionObjects& objects = side.Objects();
  int result = -99;
  WaitUntil([&] {
    std::lock_guard<std::mutex> hold(objects.recordLock);
    if (objects.clientThreadRecord->State() != kThreadExited) return false;
    result = objects.clientThreadRecord->ExitValue();
    return true;
  }, 60000);
  return result;
}

bool ChatLine::Open() {
  return Connect() == 0 && WaitUntil([&] { return host.SessionRunning(); }) &&
         WaitUntil([&] { return client.SessionRunning(); });
}

int ChatLine::ConnectRaw() {
  vqSocket socket;
  if (socket.Open(kSocketKindTcp, port, kLoopback) < 0 || socket.Connect() != 0) return -1;
  return socket.ReleaseHandle();
}

bool ChatLine::ServerRunning() {
  SessionObjects& objects = host.Objects();
  std::lock_guard<std::mutex> hold(objects.recordLock);
  return objects.serverThreadRecord != nullptr &&
         objects.serverThreadRecord->State() == kThreadRunning;
}

int ChatLine::WaitForServerEnd() {
  SessionObjects& objects = host.Objects();
  int result = -99;
  WaitUntil([&] {
    std::lock_guard<std::mutex> hold(objects.recordLock);
    if (objects.serverThreadRecord == nullptr ||
        objects.serverThreadRecord->State() != kThreadExited) {
      return false;
    }
    result = objects.serverThreadRecord->ExitValue();
    return true;
  });
  return result;
}
