// The chat client thread: connect to the host, authenticate, ask for a session ('C') and read the
// answer: the welcome with the host's banner (the session starts) or the busy answer.
//
// Every failure is reported, shown in the connect dialog's event window and leaves nothing open.
// A stop (the dialog's cancel) makes every wait return at once; the run then returns without a
// word, and OnCancel closes the connection unless the session was already handed over.
#include "app/app_globals.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/chat_threads.h"
#include "sessions/control/control_header.h"
#include "sessions/control/control_message.h"
#include "sessions/control/cscr.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/text/shown_text.h"
#include "support/threads/cancellation.h"

namespace {

// The banner as the conversation shows it: as text (shown_text.h) with its carriage returns
// removed, after an empty line and closed by one, with a line end of its own when it has none.
vqString BannerLines(const vqByteBuffer& plain) {
  vqString banner = StringOfBytes(plain.Data(), plain.Length());
  banner.RemoveAll('\r');
  banner = ShownText(banner, ShownTextForm::kLines);
  vqString lines;
  lines << "\n" << banner;
  if (banner.IsEmpty() || banner.c_str()[banner.Length() - 1] != '\n') lines << "\n";
  lines << "\n";
  return lines;
}

}  // namespace

int SppcClientThread::Run(vqThreadRecord*) {
  {
    std::lock_guard<std::mutex> hold(handOverLock_);
    handedOver_ = false;
    lentHandle_ = -1;
  }
  AppGlobals& app = app_;
  const vqString address = app.CopyShared(app.serverAddress);
  vqString connecting;
  connecting << "Connecting to " << address;
  vqString cannotConnect;
  cannotConnect << "Error connecting to " << address;
  Report(app, kWorkerLock, "Starting SPPC client session");
  Report(app, kWorkerLock, connecting.c_str());

  if (Startup() != 0) {
    Report(app, kWorkerLock, cannotConnect.c_str(), ErrorText());
    ShowEventText(app, cannotConnect);
    return -1;
  }
  if (Open(kSocketKindTcp, app.chatPort.load(), address.c_str()) < 0) {
    if (CurrentThreadCancelRequested()) return -1;
    if (LastError() == vqSocketError::kResolveFailed) {
      ShowEventText(app, "Could not resolve server's Internet Address");
      ShowEventText(app, "No DNS entry exists or hostname is not valid");
      Report(app, kWorkerLock, "Could not resolve server's Internet Address",
             "No DNS entry exists or hostname is not valid");
    } else {
      Report(app, kWorkerLock, cannotConnect.c_str(), ErrorText());
      ShowEventText(app, cannotConnect);
    }
    return -1;
  }
  if (Connect() != 0) {
    if (CurrentThreadCancelRequested()) return -1;
    if (LastError() == vqSocketError::kConnectFailed) {
      ShowEventText(app, "Could not connect to the chat line ");
      ShowEventText(app, "The chat server is not online");
      Report(app, kWorkerLock, cannotConnect.c_str(), "SPPC server is not online");
    } else {
      Report(app, kWorkerLock, cannotConnect.c_str(), ErrorText());
      ShowEventText(app, cannotConnect);
    }
    Close();
    return -1;
  }
  return Handshake(address);
}

int SppcClientThread::Handshake(const vqString& address) {
  AppGlobals& app = app_;
  PeerSession& peer = app.chatPeer;
  peer.SetAddress(app.CopyShared(app.localIdentity).c_str());
  {
    // chatPeer borrows the socket's connection until the hand-over.
    std::lock_guard<std::mutex> hold(handOverLock_);
    lentHandle_ = Handle();
    peer.AttachConnection(lentHandle_);
  }
  peer.timeoutSeconds = app.sessionTimeout.load();
  peer.timeoutMicroseconds = 0;

  if (CscrAuthConnect(app, kWorkerLock, *this, peer) != 1) {
    if (CurrentThreadCancelRequested()) return -1;
    vqString cannotConnect;
    cannotConnect << "Error connecting to " << address;
    Report(app, kWorkerLock, cannotConnect.c_str());
    ShowEventText(app, cannotConnect);
    DropConnection();
    return -1;
  }

  ControlSendFailure failure;
  if (SendControlMessage(app, kWorkerLock, *this, peer, "SPPC CN", 'C', 0, nullptr, 0,
                         &failure) != 1) {
    if (CurrentThreadCancelRequested()) return -1;
    if (failure.step != ControlSendStep::kSend) return Fail();
    // The request did not go out: a disconnect request would not either.
    Report(app, kWorkerLock, "Error starting SPPC session");
    ShowEventText(app, "Error starting chat session");
    DropConnection();
    return -1;
  }

  vqByteBuffer frame;
  if (ReceiveFramedMessage(app, kWorkerLock, *this, peer, "SPPC CN", &frame, nullptr, 0) != 1) {
    if (CurrentThreadCancelRequested()) return -1;
    return Fail();
  }
  ControlHeader header;
  header.Clear();
  vqCipherError code = vqCipherError::kOk;
  if (DecryptControlHeader(app, kWorkerLock, &header, &frame, &code) != 1) {
    if (code == vqCipherError::kWrongPassword) {
      Report(app, kWorkerLock, "Bad SPPC encryption key");
      ShowEventText(app, "Bad encryption key");
      Disconnect();
      return -1;
    }
    if (code == vqCipherError::kTagMismatch) {
      ShowEventText(app, "Wrong encryption key");
      Report(app, kWorkerLock, "Wrong SPPC encryption key");
      Disconnect();
      return -1;
    }
    if (code != vqCipherError::kOk) return Fail();
    // Code 0: the header was left cleared, and fails the check below.
  }
  const int check = header.Validate();
  if (check != kHeaderValid) {
    vqString detail;
    detail << "SPPC EC " << check << " " << header.magic.Get() << " " << header.version.Get();
    Report(app, kWorkerLock, "Error starting SPPC session", "Received bad SPPC CT HDR",
           detail.c_str());
    ShowEventText(app, "Error starting chat session");
    Disconnect();
    return -1;
  }
  peer.SetUserName(header.SenderName());
  peer.SetScreenName(header.SenderName());
  const vqString hostName = PrintableName(header.SenderName());

  switch (header.Letter()) {
    case 'W': break;
    case 'B': {
      vqString busy;
      busy << hostName << " chat line is currently busy.\nSigning off...\n";
      SayLine(app, busy);
      vqString report;
      report << hostName << " SPPC line busy";
      Report(app, kWorkerLock, report.c_str());
      DropConnection();
      return -1;
    }
    default: return Fail("Error starting SPPC session bad CN sequence");
  }
  if (header.value.Get() == 0) return Fail("Error starting SPPC session bad CN sequence");

  vqByteBuffer banner;
  const int received = ReceiveRawData(app, kWorkerLock, *this, peer, "SPPC WM",
                                      header.value.Get(), &banner);
  if (received != 1) {
    if (CurrentThreadCancelRequested()) return -1;
    if (received == 0) {
      vqString closed;
      closed << hostName << " has closed this session.\nSigning off...\n";
      SayLine(app, closed);
    }
    return Fail();
  }
  if (UnsealBlock(app, kWorkerLock, &banner, &code) != 1) {
    return Fail("Error starting SPPC session bad WM decrypt");
  }
  SayLine(app, BannerLines(banner));
  Report(app, kWorkerLock, "SPPC WM received");
  return HandOver();
}

int SppcClientThread::HandOver() {
  AppGlobals& app = app_;
  std::unique_lock<std::mutex> hold(handOverLock_);
  if (CurrentThreadCancelRequested()) return -1;  // OnCancel closes the connection
  app.hosting = 0;
  app.connected = 1;
  (void)ReleaseHandle();  // the session's record, lent this handle at connect, owns it from here
  handedOver_ = true;
  SessionObjects* objects = objects_;
  const int32_t error =
      objects != nullptr
          ? StartThreadRun(*objects, objects->receiveThread, objects->receiveThreadRecord)
          : kThreadCreateError;
  if (error == kThreadNoError) {
    hold.unlock();
    if (afterHandOver) afterHandOver();
    return 0;
  }

  Report(app, kWorkerLock, "Error starting SPPC sessionCould not start SPPC TK thread",
         ThreadErrorText(error));
  ShowEventText(app, "Error starting chat session");
  SendDisconnectRequest(app, kWorkerLock, *this, app.chatPeer);
  app.chatPeer.CloseConnection();
  app.connected = 0;
  return -1;
}

bool SppcClientThread::HandedOver() {
  std::lock_guard<std::mutex> hold(handOverLock_);
  return handedOver_;
}

void SppcClientThread::DropConnection() {
  std::lock_guard<std::mutex> hold(handOverLock_);
  if (handedOver_) return;  // the live session's, not ours to close
  // Take the borrowed handle back from chatPeer, but only if it still names our connection.
  int32_t lent = lentHandle_;
  app_.chatPeer.socketHandle.compare_exchange_strong(lent, -1);
  lent = lentHandle_;
  app_.chatPeer.secondSocketHandle.compare_exchange_strong(lent, -1);
  lentHandle_ = -1;
  Close();
}

void SppcClientThread::Disconnect() {
  SendDisconnectRequest(app_, kWorkerLock, *this, app_.chatPeer);
  DropConnection();
}

int SppcClientThread::Fail(const char* report) {
  Report(app_, kWorkerLock, report != nullptr ? report : "Error starting SPPC session");
  ShowEventText(app_, "Error starting chat session");
  Disconnect();
  return -1;
}

void SppcClientThread::OnCancel(vqThreadRecord*) { DropConnection(); }
