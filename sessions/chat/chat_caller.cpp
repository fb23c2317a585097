// A caller thread of the chat server: the authentication of one caller and its request, each wait
// bounded by the caller's own deadlines, then the session or its refusal (chat_server_session.cpp)
// under the server's line lock.
#include <utility>

#include "app/app_globals.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/chat_threads.h"
#include "sessions/control/control_header.h"
#include "sessions/control/cscr.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "support/threads/cancellation.h"

SppcCallerThread::SppcCallerThread(SppcServerThread& server)
    : server_(server), app_(server.App()) {}

void SppcCallerThread::Prepare(WaitingCaller caller) {
  handshake_.Reset();
  handshake_.AttachConnection(caller.handle);
  handshake_.timeoutSeconds = app_.sessionTimeout.load();
  handshake_.timeoutMicroseconds = 0;
  handshake_.peerPort = caller.port;
  handshake_.SetAddress(caller.address.c_str());
  address_ = std::move(caller.address);
  shareKey_ = std::move(caller.shareKey);
  port_ = caller.port;
  order_ = caller.order;
  held_ = std::move(caller.held);
  keyProofDeadlineMs_ = caller.keyProofDeadlineMs;
  deadlineMs_ = caller.deadlineMs;
  keyState_ = kKeyUnproven;
  waitingSinceMs_ = 0;
}

int64_t SppcCallerThread::StalledMs(int64_t nowMs) const {
  if (keyState_.load() != kKeyUnproven) return -1;
  const int64_t since = waitingSinceMs_.load();
  return since == 0 ? -1 : nowMs - since;
}

bool SppcCallerThread::TakePlace() {
  int unproven = kKeyUnproven;
  return keyState_.compare_exchange_strong(unproven, kPlaceGone);
}

bool SppcCallerThread::KeyProven() {
  int unproven = kKeyUnproven;
  if (!keyState_.compare_exchange_strong(unproven, kKeyProven)) return false;
  server_.heldBack_.Forgive(shareKey_);
  server_.SayEstablished(address_);
  return true;
}

SppcCallerThread::ClientOutcome SppcCallerThread::LetGoUnproven() {
  // Whoever takes the caller's place first (this run, or the server) lets it go, and tells what
  // is held of it.
  if (!TakePlace() || !server_.TellHeldIfFirst(address_, held_)) return ClientOutcome::kLetGo;
  ReportPeer(app_, kWorkerLock, &handshake_, "SPPC auth failed");
  return ClientOutcome::kFailed;
}

int SppcCallerThread::Run(vqThreadRecord*) {
  switch (ServeClient()) {
    case ClientOutcome::kDone: return 0;
    case ClientOutcome::kFailed: server_.ShowClientFailed(); return -1;
    case ClientOutcome::kLetGo: return -1;
    case ClientOutcome::kCancelled: return -1;
  }
  return -1;
}

SppcCallerThread::ClientOutcome SppcCallerThread::ServeClient() {
  CscrAcceptOptions options;
  options.deadlineMs = deadlineMs_;
  options.keyProofDeadlineMs = keyProofDeadlineMs_;
  options.waitingSinceMs = &waitingSinceMs_;
  options.keyProven = [this] { return KeyProven(); };
  options.heldUntilKeyProven = &held_;
  if (CscrAuthAccept(app_, kWorkerLock, *this, handshake_, options) != 1) {
    CloseHandshake();
    if (CurrentThreadCancelRequested()) return ClientOutcome::kCancelled;
    if (keyState_.load() != kKeyProven) return LetGoUnproven();
    ReportPeer(app_, kWorkerLock, &handshake_, "SPPC auth failed");
    return ClientOutcome::kFailed;
  }

  vqString name;
  switch (ReadRequest(&name)) {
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
  // One caller at a time finds the line free and takes it; a stop wakes this wait.
  if (server_.lineLock_.Lock() != kMutexNoError) {
    CloseHandshake();
    return ClientOutcome::kCancelled;
  }
  const ClientOutcome outcome = LetIn(shownName);
  (void)server_.lineLock_.Unlock();  // held by this thread: it cannot fail
  return outcome;
}

SppcCallerThread::ClientOutcome SppcCallerThread::LetIn(const vqString& shownName) {
  const bool live = server_.SessionLive();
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

SppcCallerThread::RequestOutcome SppcCallerThread::ReadRequest(vqString* name) {
  vqByteBuffer frame;
  if (ReceiveFramedMessage(app_, kWorkerLock, *this, handshake_, "SPPC CN", &frame, nullptr, 0,
                           kMaxSealedHeaderFrame, deadlineMs_) != 1) {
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
    server_.ShowFailedClientLight();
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

int32_t SppcCallerThread::TakeHandshakeConnection() {
  const int32_t second = handshake_.secondSocketHandle.exchange(-1);
  const int32_t first = handshake_.socketHandle.exchange(-1);
  return second >= 0 ? second : first;
}

// No other thread sends on a connection that is still being let in, so no send lock is needed:
// the close works even from a run that is being stopped.
void SppcCallerThread::CloseHandshake() {
  int32_t handle = TakeHandshakeConnection();
  vqSocket::CloseHandleOrderly(handle);
}

void SppcCallerThread::OnFinish(vqThreadRecord*) { CloseHandshake(); }

// A session this caller was starting is dropped by the server's own end, after every caller run
// has stopped.
void SppcCallerThread::OnCancel(vqThreadRecord*) { CloseHandshake(); }
