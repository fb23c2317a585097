/*
 * Sets up a host's state and a chat partner that connects to it over loopback from the same
 * process. The partner copies the session key, encryption mode and compression level when it is
 * constructed, so the host's values must be in place first. StartConnect then launches the client
 * run, and callers poll ConnectResult for its outcome.
 */
#include "tests/mainwindow/gui/host_line_helper.h"

#include <gtest/gtest.h>

#include <mutex>

#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/loopback_helper.h"

namespace {

constexpr char kKey[] = "host test key 0123456789";
constexpr int kHandshakeSeconds = 20;  // generous: a loaded machine

}  // namespace

int AnswerScreenName::OnInvoked(wxTextEntryDialog* dialog) const {
  EXPECT_EQ(dialog->GetTitle(), "Screen name input");
  EXPECT_EQ(dialog->GetValue(), shown_);
  // The name is entered only for OK; any other answer leaves the shown value in the dialog.
  if (answer_ == wxID_OK) dialog->SetValue(name_);
  return answer_;
}

int FreeLoopbackPort() { return FreePortPair(); }

void PrepareHosting(AppGlobals& app, int port) {
  app.chatPort = port;
  app.waits.bindRetryPauseMs = 0;
  app.waits.acceptRetryPauseMs = 0;
  app.authTimeout = kHandshakeSeconds;
  app.sessionTimeout = kHandshakeSeconds;
  app.enableAudio = 0;
  app.SetShared(app.sessionKey, kKey);
}

ChatPartner::ChatPartner(const AppGlobals& host, int port) {
  app.windows = &windows;
  app.statusOutputEnabled = 1;
  app.SetShared(app.sessionKey, host.CopyShared(host.sessionKey));
  app.SetShared(app.screenName, "bob");
  app.encryptionMode = host.encryptionMode.load();
  app.compressionLevel = host.compressionLevel.load();
  app.authTimeout = kHandshakeSeconds;
  app.sessionTimeout = kHandshakeSeconds;
  app.enableAudio = 0;
  app.SetShared(app.serverAddress, kLoopback);
  app.chatPort = port;
  AttachSessionObjects(app);
}

ChatPartner::~ChatPartner() {
  // The session objects are released while the rest of app still exists, and the peer connection
  // is closed after them.
  app.sessions.reset();
  app.chatPeer.CloseConnection();
}

bool ChatPartner::StartConnect() {
  SessionObjects& objects = *app.sessions;
  return StartThreadRun(objects, objects.clientThread, objects.clientThreadRecord) ==
         kThreadNoError;
}

// Gives -99 both when no run is recorded and while one has not exited, so callers wait for another
// value; 0 means connected. The lock is held while the record is looked up and read.
int ChatPartner::ConnectResult() {
  SessionObjects& objects = *app.sessions;
  std::lock_guard<std::mutex> hold(objects.recordLock);
  const vqThreadRecord* run = objects.clientThreadRecord;
  return run != nullptr && run->State() == kThreadExited ? run->ExitValue() : -99;
}

std::string ChatPartner::Conversation() const {
  std::string text;
  for (const std::string& line : windows.Texts(RecordingWindows::Kind::kConversation)) {
    text += line;
  }
  return text;
}
