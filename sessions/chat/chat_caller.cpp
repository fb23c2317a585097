// A caller thread of the chat server: one step of a caller's exchange on the block that has come,
// or, once the key is proven, the rest of its way in, each wait bounded by the caller's own
// deadlines, then the session or its refusal (chat_server_session.cpp) under the server's line
// lock.
#include <utility>

#include "app/app_globals.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/chat_threads.h"
#include "sessions/control/control_header.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "support/platform/monotonic_clock.h"
#include "support/platform/socket_io.h"
#include "support/platform/wake_event.h"
#include "support/threads/cancellation.h"

SppcCallerThread::SppcCallerThread(SppcServerThread& server)
    : server_(server), app_(server.App()) {}

void SppcCallerThread::Hand(std::unique_ptr<LobbyCaller> caller) {
  if (handLock_.Lock() != kMutexNoError) return;  // never fails on the server's thread
  caller_ = std::move(caller);
  state_ = State::kHanded;
  (void)handed_.Signal();
  (void)handLock_.Unlock();
}

bool SppcCallerThread::TakeDone(Outcome* outcome, uint64_t* id,
                                std::unique_ptr<LobbyCaller>* answered) {
  if (state_.load() != State::kDone) return false;
  *outcome = outcome_;
  *id = caller_->id;
  if (outcome_ == Outcome::kAnswered) {
    *answered = std::move(caller_);
  } else {
    caller_.reset();
  }
  state_ = State::kIdle;
  return true;
}

int SppcCallerThread::Run(vqThreadRecord*) {
  for (;;) {
    // A stop wakes the wait and fails it, the lock no longer held.
    if (handLock_.Lock() != kMutexNoError) return -1;
    while (state_.load() != State::kHanded) {
      if (handed_.Wait(handLock_) != kConditionNoError) return -1;
    }
    (void)handLock_.Unlock();
    const Outcome outcome = Serve();
    if (CurrentThreadCancelRequested()) return -1;
    // A caller answered goes back to the lobby with its connection.
    if (outcome != Outcome::kAnswered) CloseConnection();
    outcome_ = outcome;
    state_ = State::kDone;
    SignalWakeEvent(server_.notice_);
  }
}

SppcCallerThread::Outcome SppcCallerThread::Serve() {
  LobbyCaller& caller = *caller_;
  caller.lastResponseMs = caller.blockCameMs - caller.answeredMs;
  // A caller that has hung up gets no more work: a step costs a key derivation (the start frame's
  // certificate, the password certificate's key), which a crowd that sends its block and hangs up
  // at once would otherwise have from us for nothing.
  if (SocketPeerHasHungUp(caller.handle)) {
    CloseConnection();
    LetGoUnproven();
    return Outcome::kFailed;
  }
  const CscrAcceptor::StepResult step = caller.exchange->Step(*this);
  if (step == CscrAcceptor::StepResult::kGoOn && !caller.exchange->KeyProven()) {
    caller.answeredMs = MonotonicClockMs();
    return Outcome::kAnswered;
  }
  if (step != CscrAcceptor::StepResult::kFailed) return LetProvenCallerIn();
  CloseConnection();
  if (CurrentThreadCancelRequested()) return Outcome::kCancelled;
  if (!caller.exchange->KeyProven()) {
    LetGoUnproven();
    return Outcome::kFailed;
  }
  ReportPeer(app_, kWorkerLock, caller.peer.get(), "SPPC auth failed");
  server_.ShowClientFailed();
  return Outcome::kServed;
}

void SppcCallerThread::LetGoUnproven() {
  if (!server_.TellHeldIfFirst(caller_->address, caller_->held)) return;
  ReportPeer(app_, kWorkerLock, caller_->peer.get(), "SPPC auth failed");
  server_.ShowClientFailed();
}

SppcCallerThread::Outcome SppcCallerThread::LetProvenCallerIn() {
  PeerSession& peer = *caller_->peer;
  // The rest of the exchange: its waits end by the caller's deadline.
  CscrAcceptor::StepResult step = CscrAcceptor::StepResult::kGoOn;
  while (step == CscrAcceptor::StepResult::kGoOn) step = caller_->exchange->Step(*this);
  if (step == CscrAcceptor::StepResult::kFailed) {
    CloseConnection();
    if (CurrentThreadCancelRequested()) return Outcome::kCancelled;
    ReportPeer(app_, kWorkerLock, &peer, "SPPC auth failed");
    server_.ShowClientFailed();
    return Outcome::kServed;
  }

  vqString name;
  switch (ReadRequest(&name)) {
    case RequestOutcome::kAccepted: break;
    case RequestOutcome::kRefused: CloseConnection(); return Outcome::kServed;
    case RequestOutcome::kFailed:
      CloseConnection();
      server_.ShowClientFailed();
      return Outcome::kServed;
    case RequestOutcome::kCancelled: CloseConnection(); return Outcome::kCancelled;
  }

  const vqString shownName = PrintableName(name);
  vqString requesting;
  requesting << shownName << " is requesting a chat session"
             << "\n";
  SayLine(app_, requesting);
  ReportPeer(app_, kWorkerLock, &peer, "Requesting SPPC session");
  // One caller at a time finds the line free and takes it; a stop wakes this wait.
  if (server_.lineLock_.Lock() != kMutexNoError) {
    CloseConnection();
    return Outcome::kCancelled;
  }
  const Outcome outcome = LetIn(shownName);
  (void)server_.lineLock_.Unlock();  // held by this thread: it cannot fail
  return outcome;
}

SppcCallerThread::Outcome SppcCallerThread::LetIn(const vqString& shownName) {
  const bool live = server_.SessionLive();
  if (CurrentThreadCancelRequested()) {
    CloseConnection();
    return Outcome::kCancelled;
  }
  if (live) {
    RefuseBusy(shownName);
    return Outcome::kServed;
  }
  return OpenSession(shownName);
}

SppcCallerThread::RequestOutcome SppcCallerThread::ReadRequest(vqString* name) {
  PeerSession& peer = *caller_->peer;
  vqByteBuffer frame;
  if (ReceiveFramedMessage(app_, kWorkerLock, *this, peer, "SPPC CN", &frame, nullptr, 0,
                           kMaxSealedHeaderFrame, caller_->deadlineMs) != 1) {
    if (CurrentThreadCancelRequested()) return RequestOutcome::kCancelled;
    ReportPeer(app_, kWorkerLock, &peer, "Bad SPPC connection request");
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
      ReportPeer(app_, kWorkerLock, &peer,
                 code == vqCipherError::kOk ? "Invalid SPPC CT HDR" : "Invalid or bad SPPC CT HDR");
      return RequestOutcome::kFailed;
    }
    // Another key: said once, in its own words, instead of the "not started" lines of a failure.
    ReportPeer(app_, kWorkerLock, &peer, report, CipherErrorName(code));
    SayLine(app_, shown);
    SayLine(app_, "The chat session was not started\n");
    server_.ShowFailedClientLight();
    return RequestOutcome::kRefused;
  }
  if (header.Validate() != kHeaderValid) {
    ReportPeer(app_, kWorkerLock, &peer, "Bad SPPC CT HDR");
    return RequestOutcome::kFailed;
  }
  peer.SetUserName(header.SenderName());
  peer.SetScreenName(header.SenderName());
  *name = header.SenderName();

  switch (header.Letter()) {
    case 'C': return RequestOutcome::kAccepted;
    case 'D':
      ReportPeer(app_, kWorkerLock, &peer, "SPPC client has disconnected");
      return RequestOutcome::kFailed;
    default:
      ReportPeer(app_, kWorkerLock, &peer, "Bad SPPC CN sequence");
      return RequestOutcome::kFailed;
  }
}

int32_t SppcCallerThread::TakeConnection() {
  if (!caller_) return -1;
  if (caller_->peer) {
    caller_->peer->secondSocketHandle = -1;
    caller_->peer->socketHandle = -1;
  }
  const int32_t handle = caller_->handle;
  caller_->handle = -1;
  return handle;
}

// No other thread sends on a connection that is still being let in, so no send lock is needed:
// the close works even from a run that is being stopped.
void SppcCallerThread::CloseConnection() {
  int32_t handle = TakeConnection();
  vqSocket::CloseHandleOrderly(handle);
}

void SppcCallerThread::OnFinish(vqThreadRecord*) { CloseConnection(); }

// A session this caller was starting is dropped by the server's own end, after every caller run
// has stopped.
void SppcCallerThread::OnCancel(vqThreadRecord*) { CloseConnection(); }
