// The chatroom client's log-on, from the connect to the hand-over of the connection to the
// receive thread, which runs the chatroom session like a chat session.
#include "sessions/chatroom/chatroom_threads.h"

#include <cstring>

#include "app/app_globals.h"
#include "app/report.h"
#include "app/window_services.h"
#include "sessions/chatroom/room_auth.h"
#include "sessions/chatroom/room_logon.h"
#include "sessions/chatroom/room_messages.h"
#include "sessions/chatroom/up_record.h"
#include "sessions/control/control_message.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/threads/cancellation.h"

namespace {

// A line of the Event Window, the progress monitor the chatroom dialog shows while it waits.
void EventLine(AppGlobals& app, const char* text) {
  WindowServices* windows = app.Windows();
  if (windows != nullptr) windows->AppendEventText(text);
}

// What a cancelled worker no longer says: it is going away, and its stopper reports.
bool Quiet() { return CurrentThreadCancelRequested(); }

// The room user name as a screen name: at most kMaxScreenNameLength bytes.
vqString RoomScreenName(AppGlobals& app) {
  const vqString user = app.CopyShared(app.roomUserName);
  const size_t length = strnlen(user.c_str(), kMaxScreenNameLength);  // to the first NUL
  return StringOfBytes(user.c_str(), static_cast<uint32_t>(length));
}

}  // namespace

int SppcrClientThread::Run(vqThreadRecord*) {
  {
    std::lock_guard<std::mutex> hold(handOverLock_);
    handedOver_ = false;
  }
  const int result = LogOn();
  return result == 0 ? 0 : -1;
}

bool SppcrClientThread::HandedOver() {
  std::lock_guard<std::mutex> hold(handOverLock_);
  return handedOver_;
}

int SppcrClientThread::LogOn() {
  AppGlobals& app = app_;
  PeerSession& peer = app.chatPeer;
  const vqString server = app.CopyShared(app.roomServer);
  vqString connectError;
  connectError << "Error connecting to " << server;
  {
    vqString connecting;
    connecting << "Connecting to " << server;
    Report(app, kWorkerLock, "Starting SPPCR client session", connecting.c_str());
  }

  if (Startup() != 0) {
    Report(app, kWorkerLock, connectError.c_str(), ErrorText());
    EventLine(app, connectError.c_str());
    return Drop();
  }
  if (Open(kSocketKindTcp, app.roomPort.load(), server.c_str()) < 0) {
    if (Quiet()) return Drop();
    if (LastError() == vqSocketError::kResolveFailed) {
      EventLine(app, "Could not resolve server's Internet Address");
      EventLine(app, "No DNS entry exists or hostname is not valid");
      Report(app, kWorkerLock, "Could not resolve server's Internet Address",
             "No DNS entry exists or hostname is not valid");
    } else {
      Report(app, kWorkerLock, connectError.c_str(), ErrorText());
      EventLine(app, connectError.c_str());
    }
    return Drop();
  }
  if (Connect() != 0) {
    if (Quiet()) return Drop();
    if (LastError() == vqSocketError::kConnectFailed) {
      EventLine(app, "Could not connect to the chatroom");
      EventLine(app, "The chatroom server is not online");
      Report(app, kWorkerLock, connectError.c_str(), "SPPCR server is not online");
    } else {
      Report(app, kWorkerLock, connectError.c_str(), ErrorText());
      EventLine(app, connectError.c_str());
    }
    return Drop();
  }

  // The chat peer borrows the connection until the session takes it (StartSession). Its port and
  // an empty user name make the log-on's peer lines "server port text", not a former partner's.
  peer.SetAddress(server.c_str());
  peer.peerPort = app.roomPort.load();
  peer.SetUserName("");
  peer.socketHandle = Handle();
  peer.secondSocketHandle = Handle();
  peer.timeoutSeconds = app.sessionTimeout.load();
  peer.timeoutMicroseconds = 0;

  if (SendRoomLogon(app, kWorkerLock, *this, peer) != 1) return Drop();
  if (ReadRoomBanner(app, kWorkerLock, *this, peer) != 1) return Drop();
  if (AuthenticateToChatRoom(app, kWorkerLock, *this, peer) != 1) {
    if (!Quiet()) {
      Report(app, kWorkerLock, connectError.c_str());
      EventLine(app, connectError.c_str());
    }
    return Drop();
  }
  vqString welcome;
  const int answer = ReadWelcomeMessage(app, kWorkerLock, *this, peer, &welcome);
  if (answer < 0) return Drop();
  // A busy answer is shown too; the server decides with what follows.
  if (!welcome.IsEmpty()) {
    app.conversation << StreamClear << "\n" << welcome << "\n" << StreamFlush;
  }
  SessionObjects* objects = objects_;
  if (objects == nullptr) return Drop();
  if (ReadUpRecord(app, kWorkerLock, *this, peer, &objects->roomUpRecord) != 1) return Drop();
  return StartSession();
}

int SppcrClientThread::StartSession() {
  AppGlobals& app = app_;
  PeerSession& peer = app.chatPeer;
  SessionObjects& objects = *objects_;
  std::unique_lock<std::mutex> hold(handOverLock_);
  // A stop that came first is obeyed (OnCancel closes the connection); one that comes later finds
  // the session handed over and leaves it.
  if (CurrentThreadCancelRequested()) return -1;
  // The receive thread builds its headers from the screen name: it must be the room user name
  // before that thread starts.
  const vqString ownName = app.CopyShared(app.screenName);
  app.SetShared(app.screenName, RoomScreenName(app));
  app.hosting = 0;
  app.connected = 1;
  app.chatRoomMode = 1;
  peer.AttachConnection(ReleaseHandle());

  const int32_t started =
      StartThreadRun(objects, objects.receiveThread, objects.receiveThreadRecord);
  if (started == kThreadNoError) {
    handedOver_ = true;
    hold.unlock();
    if (afterHandOver) afterHandOver();
    return 0;
  }
  if (started == kThreadCreateError) {
    Report(app, kWorkerLock, "Error starting SPPCR sessionCould not start SPPCR TK thread");
  } else {
    Report(app, kWorkerLock, "Error starting SPPCR sessionCould not start SPPCR TK thread",
           ThreadErrorText(started));
  }
  EventLine(app, "Error starting chatroom session");
  SendDisconnectRequest(app, kWorkerLock, *this, peer);
  peer.CloseConnection();
  app.connected = 0;
  app.chatRoomMode = 0;
  app.SetShared(app.screenName, ownName);
  return -1;
}

int SppcrClientThread::Drop() {
  Close();
  app_.chatPeer.socketHandle = -1;
  app_.chatPeer.secondSocketHandle = -1;
  return -1;
}

void SppcrClientThread::OnCancel(vqThreadRecord*) {
  std::lock_guard<std::mutex> hold(handOverLock_);
  if (!handedOver_) Drop();
}
