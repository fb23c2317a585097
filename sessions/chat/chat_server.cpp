// The chat server thread: the listening socket, the accept loop and the letting-in of one partner
// (authentication and its request). The start of a session is in chat_server_session.cpp.
//
// Each partner's whole way in, the authentication and its 'C', must be over within
// AppGlobals::authTimeout seconds of its accept: a silent or slow partner cannot hold the line.
// Five accepts that fail in a row end the run; a good accept refills the allowance.
#include "app/app_globals.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/chat_threads.h"
#include "sessions/control/control_header.h"
#include "sessions/control/cscr.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "support/platform/monotonic_clock.h"
#include "support/threads/cancellation.h"

namespace {

constexpr int kWorkerLock = 1;
constexpr int kGuiLock = 0;
constexpr int kBindAttempts = 5;
constexpr int kAcceptAllowance = 5;  // failed accepts in a row that end the run

}  // namespace

int SppcServerThread::OpenListenSocket(int port, int backlog, const char* host,
                                       const BindPause& pause) {
  Close();
  const char* reason = nullptr;
  if (Startup() != 0 || Open(kSocketKindTcp, port, host) < 0) {
    reason = "Error initializing socket library";
  } else {
    bool bound = Bind() == 0;
    for (int attempt = 1; attempt < kBindAttempts && !bound; ++attempt) {
      const int pauseMs = app_.waits.bindRetryPauseMs.load();
      const bool goOn = pause ? pause(pauseMs) : vqThread::SleepMilliseconds(pauseMs) == 0;
      if (!goOn) break;
      bound = Bind() == 0;
    }
    if (!bound) {
      Close();
      reason = "Error binding socket";
    } else if (Listen(backlog) != 0) {
      Close();
      reason = "Max connections exceeded";
    }
  }
  if (reason == nullptr) return 0;
  Report(app_, kGuiLock, "Cannot start SPPC server", reason);
  ShowConnectionLight(app_, 0, kGuiLock);
  return -1;
}

// A client that did not get in turns the light off, unless another partner's session is live:
// its light stays as it is.
void SppcServerThread::ShowFailedClientLight() {
  if (app_.connected.load() == 0) ShowConnectionLight(app_, 0, kWorkerLock);
}

int SppcServerThread::Run(vqThreadRecord*) {
  app_.connected = 0;
  app_.connectedClients = 0;
  bool failed = false;
  int allowance = kAcceptAllowance;
  for (;;) {
    if (failed) {
      SayLine(app_, "Error connecting chat client\n");
      SayLine(app_, "The chat session was not started\n");
      ShowFailedClientLight();
      failed = false;
    }
    handshake_.Reset();
    if (Accept() < 0) {
      if (CurrentThreadCancelRequested()) return -1;  // the stop: not a failure of the line
      if (vqThread::SleepMilliseconds(app_.waits.acceptRetryPauseMs.load()) != 0) return -1;
      if (--allowance > 0) continue;
      SayLine(app_, "Could not start chat server\n");
      Report(app_, kWorkerLock, "Could not start chat server", "Accept error staring SPPC server");
      return -1;
    }
    allowance = kAcceptAllowance;
    switch (ServeClient()) {
      case ClientOutcome::kDone: break;
      case ClientOutcome::kFailed: failed = true; break;
      case ClientOutcome::kCancelled: return -1;
    }
  }
}

SppcServerThread::ClientOutcome SppcServerThread::ServeClient() {
  char addressText[kSocketNameBufferSize];
  int port = -1;
  PeerNameAndPort(addressText, &port);
  const vqString address(addressText[0] != '\0' ? addressText : "UNKNOWN");
  // The partner's time to get in is fixed at its accept, before anyone hears of it.
  CscrAcceptOptions options;
  options.deadlineMs = MonotonicClockMs() + int64_t{app_.authTimeout.load()} * 1000;
  // From here the handshake record owns the connection.
  handshake_.AttachConnection(ReleaseAccepted());
  handshake_.timeoutSeconds = app_.sessionTimeout.load();
  handshake_.timeoutMicroseconds = 0;
  handshake_.peerPort = port;
  handshake_.SetAddress(address.c_str());

  vqString established;
  established << "Established connection to " << address << "\n";
  SayLine(app_, established);
  ReportPeer(app_, kWorkerLock, &handshake_, "Established SPPC connection");

  if (CscrAuthAccept(app_, kWorkerLock, *this, handshake_, options) != 1) {
    CloseHandshake();
    if (CurrentThreadCancelRequested()) return ClientOutcome::kCancelled;
    ReportPeer(app_, kWorkerLock, &handshake_, "SPPC auth failed");
    return ClientOutcome::kFailed;
  }

  vqString name;
  switch (ReadRequest(*options.deadlineMs, &name)) {
    case RequestOutcome::kAccepted: break;
    case RequestOutcome::kRefused: CloseHandshake(); return ClientOutcome::kDone;
    case RequestOutcome::kFailed: CloseHandshake(); return ClientOutcome::kFailed;
    case RequestOutcome::kCancelled: CloseHandshake(); return ClientOutcome::kCancelled;
  }

  const vqString shownName = PrintableName(name);
  vqString requesting;
  requesting << shownName << " is requesting a chat session"
             << "\n";
  SayLine(app_, requesting);
  ReportPeer(app_, kWorkerLock, &handshake_, "Requesting SPPC session");
  const bool live = SessionLive();
  if (CurrentThreadCancelRequested()) {
    CloseHandshake();
    return ClientOutcome::kCancelled;
  }
  if (live) {
    RefuseBusy(shownName);
    return ClientOutcome::kDone;
  }
  return OpenSession(shownName);
}

SppcServerThread::RequestOutcome SppcServerThread::ReadRequest(int64_t deadlineMs,
                                                               vqString* name) {
  vqByteBuffer frame;
  if (ReceiveFramedMessage(app_, kWorkerLock, *this, handshake_, "SPPC CN", &frame, nullptr, 0,
                           kMaxSealedHeaderFrame, deadlineMs) != 1) {
    if (CurrentThreadCancelRequested()) return RequestOutcome::kCancelled;
    ReportPeer(app_, kWorkerLock, &handshake_, "Bad SPPC connection request");
    return RequestOutcome::kFailed;
  }

  ControlHeader header;
  header.Clear();
  vqCipherError code = vqCipherError::kOk;
  if (DecryptControlHeader(app_, kWorkerLock, &header, &frame, &code) != 1) {
    const char* report = nullptr;
    const char* shown = nullptr;
    if (code == vqCipherError::kWrongPassword) {
      report = "Bad SPPC encryption key";
      shown = "Client is using bad encryption key\n";
    } else if (code == vqCipherError::kTagMismatch) {
      report = "Wrong SPPC encryption key";
      shown = "Client is using wrong encryption key\n";
    }
    if (report == nullptr) {
      ReportPeer(app_, kWorkerLock, &handshake_,
                 code == vqCipherError::kOk ? "Invalid SPPC CT HDR" : "Invalid or bad SPPC CT HDR");
      return RequestOutcome::kFailed;
    }
    // Another key: said once, in its own words, instead of the "not started" lines of a failure.
    ReportPeer(app_, kWorkerLock, &handshake_, report, CipherErrorName(code));
    SayLine(app_, shown);
    SayLine(app_, "The chat session was not started\n");
    ShowFailedClientLight();
    return RequestOutcome::kRefused;
  }
  if (header.Validate() != kHeaderValid) {
    ReportPeer(app_, kWorkerLock, &handshake_, "Bad SPPC CT HDR");
    return RequestOutcome::kFailed;
  }
  handshake_.SetUserName(header.SenderName());
  handshake_.SetScreenName(header.SenderName());
  *name = header.SenderName();

  switch (header.Letter()) {
    case 'C': return RequestOutcome::kAccepted;
    case 'D':
      ReportPeer(app_, kWorkerLock, &handshake_, "SPPC client has disconnected");
      return RequestOutcome::kFailed;
    default:
      ReportPeer(app_, kWorkerLock, &handshake_, "Bad SPPC CN sequence");
      return RequestOutcome::kFailed;
  }
}

int32_t SppcServerThread::TakeHandshakeConnection() {
  const int32_t second = handshake_.secondSocketHandle.exchange(-1);
  const int32_t first = handshake_.socketHandle.exchange(-1);
  return second >= 0 ? second : first;
}

// No other thread sends on a connection that is still being let in, so no send lock is needed:
// the close works even from a run that is being stopped.
void SppcServerThread::CloseHandshake() {
  int32_t handle = TakeHandshakeConnection();
  vqSocket::CloseHandleRef(handle);
}

void SppcServerThread::OnFinish(vqThreadRecord*) { EndServing(); }

void SppcServerThread::OnCancel(vqThreadRecord*) { EndServing(); }

void SppcServerThread::EndServing() {
  // A session whose receive run still holds the line stays live, and its end clears the flag.
  if (!ReceiveRunGoing()) app_.connected = 0;
  app_.connectedClients = 0;
  CloseHandshake();
  DropPendingSession();
  CloseOwnHandle();
}
