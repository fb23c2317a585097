#include "room_client_helper.h"

#include "app/sealed_string.h"
#include "sessions/control/control_message.h"
#include "sessions/control/session_socket.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/wait_until.h"

RoomClient::RoomClient(const std::string& user, const std::string& password, int port,
                       int timeoutSeconds) {
  app.windows = &windows;
  app.statusOutputEnabled = 1;
  app.encryptionMode = 1;
  app.compressionLevel = 6;
  app.SetShared(app.screenName, "screen name");
  app.SetShared(app.roomServer, "127.0.0.1");
  app.roomPort = port;
  app.SetShared(app.roomUserName, user.c_str());
  app.SetShared(app.sessionKey, password.c_str());
  vqString plain(password.c_str());
  vqByteBuffer sealed;
  // The sealed copy is stored only when sealing succeeds; sessionKey already holds the same
  // password in plain form.
  if (SealString(&plain, &sealed) == vqCipherError::kOk) {
    app.SetShared(app.roomPassword, std::move(sealed));
  }
  app.sessionTimeout = timeoutSeconds;
  AttachSessionObjects(app);
}

// Drops the session objects while the app and windows they work with still exist, ahead of the
// members' own destruction.
RoomClient::~RoomClient() { app.sessions.reset(); }

bool RoomClient::Start() {
  return StartThreadRun(Objects(), Objects().roomClientThread, Slot()) == kThreadNoError;
}

bool RoomClient::WaitForEnd() {
  return WaitUntil([&] {
    // Taken afresh at each poll, so the lock is free between polls.
    std::lock_guard<std::mutex> hold(Objects().recordLock);
    return Slot() != nullptr && Slot()->State() == kThreadExited;
  });
}

int RoomClient::Result() {
  std::lock_guard<std::mutex> hold(Objects().recordLock);
  // The whole && is the condition of the ?:, so a missing or unfinished record gives -99 and
  // ExitValue is read only after the exit.
  return Slot() != nullptr && Slot()->State() == kThreadExited ? Slot()->ExitValue() : -99;
}

int RoomClient::LogOn() { return Start() && WaitForEnd() ? Result() : -99; }

int RoomClient::SendLine(const std::string& text) {
  SessionSocket socket;
  return SendControlMessage(app, 0, socket, app.chatPeer, "send text", 'S', 0,
                            reinterpret_cast<const uint8_t*>(text.data()),
                            static_cast<uint32_t>(text.size()));
}

int RoomClient::SendTyping() {
  SessionSocket socket;
  return SendControlMessage(app, 0, socket, app.chatPeer, "SPPC TYP", 'T', 0xFFFFFFFFu, nullptr,
                            0);
}

bool RoomClient::Reported(const std::string& part) const { return AnyContains(Reports(), part); }

bool RoomClient::WaitForConversation(const std::string& text) {
  return windows.WaitFor([&](const std::vector<RecordingWindows::Call>& calls) {
    for (const auto& call : calls) {
      if (call.kind == Kind::kConversation && call.text == text) return true;
    }
    return false;
  });
}

bool RoomClient::WaitForConversationPart(const std::string& part) {
  return windows.WaitFor([&](const std::vector<RecordingWindows::Call>& calls) {
    for (const auto& call : calls) {
      if (call.kind == Kind::kConversation && call.text.find(part) != std::string::npos) {
        return true;
      }
    }
    return false;
  });
}

bool RoomClient::LeftNothing() {
  // Copied out under the lock, so that the lock is not held during the checks below.
  bool noReceiveThread;
  {
    std::lock_guard<std::mutex> hold(Objects().recordLock);
    noReceiveThread = Objects().receiveThreadRecord == nullptr;
  }
  return Objects().roomClientThread.Handle() < 0 && app.chatPeer.socketHandle.load() == -1 &&
         app.chatPeer.secondSocketHandle.load() == -1 && app.connected.load() == 0 &&
         app.chatRoomMode.load() == 0 && noReceiveThread;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos) return true;
  }
  return false;
}
