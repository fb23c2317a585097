// The chat server thread: the listening socket, the accept loop, the lobby of callers that have
// not spoken yet, and the caller threads that let them in (chat_caller.cpp). The start of a
// session is in chat_server_session.cpp.
//
// No caller can hold the line for another: a caller waits in the lobby without a thread until its
// first bytes come, and is let go when its first frame's deadline (AppGlobals::waits
// .callerFirstFrameMs, never past the authentication time-out) passes first; then a caller thread
// lets it in, its whole way in (the authentication and its 'C') over within
// AppGlobals::authTimeout seconds of its accept. Up to kMaxCallersLetIn callers are let in at
// once; a caller that finds the lobby or every caller thread taken is refused at once. Five
// accepts that fail in a row end the run; a good accept refills the allowance.
#include <algorithm>

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/chat_threads.h"
#include "support/platform/monotonic_clock.h"
#include "support/threads/cancellation.h"

namespace {

constexpr int kBindAttempts = 5;
constexpr int kAcceptAllowance = 5;  // failed accepts in a row that end the run

// A record that names a caller in the reports (its address and port) before it has a name.
void NameCaller(PeerSession& record, const vqString& address, int port) {
  record.SetAddress(address.c_str());
  record.peerPort = port;
}

}  // namespace

SppcServerThread::SppcServerThread(AppGlobals& app) : app_(app) {
  for (auto& caller : callers_) caller = std::make_unique<SppcCallerThread>(*this);
}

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

void SppcServerThread::ShowClientFailed() {
  SayLine(app_, "Error connecting chat client\n");
  SayLine(app_, "The chat session was not started\n");
  ShowFailedClientLight();
}

int SppcServerThread::Run(vqThreadRecord*) {
  app_.connected = 0;
  app_.connectedClients = 0;
  int allowance = kAcceptAllowance;
  for (;;) {
    LobbyEvents events;
    const bool waited = lobby_.Wait(Handle(), &events);
    if (!waited && CurrentThreadCancelRequested()) return -1;  // the stop: not a failure
    for (WaitingCaller& caller : events.expired) {
      DropSilentCaller(caller.handle, caller.address, caller.port);
    }
    for (WaitingCaller& caller : events.spoke) {
      LetCallerIn(caller.handle, caller.address, caller.port, caller.firstFrameDeadlineMs,
                  caller.deadlineMs);
    }
    if (waited && !events.listenerReady) continue;
    // Without a wait of its own: callers in the lobby are looked after while nobody connects.
    const int accepted = waited ? AcceptPending() : -1;
    if (accepted == kNothingPending) continue;
    if (accepted >= 0) {
      allowance = kAcceptAllowance;
      TakeCaller();
      continue;
    }
    if (CurrentThreadCancelRequested()) return -1;
    if (vqThread::SleepMilliseconds(app_.waits.acceptRetryPauseMs.load()) != 0) return -1;
    if (--allowance > 0) continue;
    SayLine(app_, "Could not start chat server\n");
    Report(app_, kWorkerLock, "Could not start chat server", "Accept error staring SPPC server");
    return -1;
  }
}

void SppcServerThread::TakeCaller() {
  char addressText[kSocketNameBufferSize];
  int port = -1;
  PeerNameAndPort(addressText, &port);
  const vqString address(addressText[0] != '\0' ? addressText : "UNKNOWN");
  int32_t handle = ReleaseAccepted();
  if (lobby_.IsFull()) {
    RefuseFull(handle, address, port, "Too many callers waiting to be let in");
    return;
  }
  // The caller's times are fixed at its accept, before anyone hears of it.
  const int64_t now = MonotonicClockMs();
  const int64_t authMs = int64_t{app_.authTimeout.load()} * 1000;
  WaitingCaller caller;
  caller.handle = handle;
  caller.address = address;
  caller.port = port;
  caller.deadlineMs = now + authMs;
  caller.firstFrameDeadlineMs =
      now + std::min<int64_t>(authMs, app_.waits.callerFirstFrameMs.load());
  lobby_.Add(std::move(caller));

  vqString established;
  established << "Established connection to " << address << "\n";
  SayLine(app_, established);
  PeerSession record;
  NameCaller(record, address, port);
  ReportPeer(app_, kWorkerLock, &record, "Established SPPC connection");
}

void SppcServerThread::LetCallerIn(int32_t handle, const vqString& address, int port,
                                   int64_t firstFrameDeadlineMs, int64_t deadlineMs) {
  for (int i = 0; i < kMaxCallersLetIn; ++i) {
    vqThreadRecord*& run = callerRuns_[i];
    if (run != nullptr && run->State() == kThreadExited && callers_[i]->Destroy(run, 0) == 0) {
      run = nullptr;
    }
    if (run != nullptr) continue;
    callers_[i]->Prepare(handle, address, port, firstFrameDeadlineMs, deadlineMs);
    run = callers_[i]->Create(kThreadJoinable, 0);
    if (run != nullptr && run->LastError() == kThreadNoError) return;
    delete run;  // not started: the connection is still the caller thread's
    run = nullptr;
    handle = callers_[i]->TakeHandshakeConnection();
    break;
  }
  RefuseFull(handle, address, port, "Too many callers being let in");
}

void SppcServerThread::DropSilentCaller(int32_t handle, const vqString& address, int port) {
  vqSocket::CloseHandleRef(handle);
  PeerSession record;
  NameCaller(record, address, port);
  ReportPeer(app_, kWorkerLock, &record, "CSCR auth failed cannot start session auth",
             "Nothing sent by the first frame's deadline");
  ReportPeer(app_, kWorkerLock, &record, "SPPC auth failed");
  ShowClientFailed();
}

void SppcServerThread::RefuseFull(int32_t handle, const vqString& address, int port,
                                  const char* why) {
  vqSocket::CloseHandleRef(handle);
  PeerSession record;
  NameCaller(record, address, port);
  ReportPeer(app_, kWorkerLock, &record, "SPPC connection refused", why);
}

void SppcServerThread::StopCallers() {
  for (int i = 0; i < kMaxCallersLetIn; ++i) {
    vqThreadRecord*& run = callerRuns_[i];
    // Each stopped run closes its own connection (its OnCancel). One that would not stop keeps
    // its record for a later stop.
    if (run != nullptr && callers_[i]->Destroy(run, 1) == 0) run = nullptr;
  }
  lobby_.CloseAll();
}

void SppcServerThread::OnFinish(vqThreadRecord*) { EndServing(); }

void SppcServerThread::OnCancel(vqThreadRecord*) { EndServing(); }

void SppcServerThread::EndServing() {
  // The callers first: none of them starts a session or sets a flag after this. A session whose
  // receive run still holds the line stays live, and its end clears the flag.
  StopCallers();
  if (!ReceiveRunGoing()) app_.connected = 0;
  app_.connectedClients = 0;
  DropPendingSession();
  CloseOwnHandle();
}
