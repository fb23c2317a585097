// The chat server thread: the listening socket, the door and the lobby of callers before they
// prove the key, and the caller threads that work on their blocks (chat_caller.cpp). The start of
// a session is in chat_server_session.cpp.
//
// No caller can hold the line for another: a caller awaits each block of its exchange in the
// lobby without a thread, within its grace; a thread works on a block only once it has come. It
// must prove the key within AppGlobals::waits.callerKeyProofMs of its admission (never past the
// authentication time-out), and its whole way in (the authentication and its 'C') is over within
// AppGlobals::authTimeout seconds. CallerPlaces decides who holds a place and whose block is
// worked on next (chat_threads.h). Each wake-up accepts at most kAcceptBatch waiting connections,
// so that expiry, the work and the reports go on under a flood of connections. Five accepts that
// fail in a row end the run; a good accept refills the allowance.
#include <algorithm>
#include <limits>
#include <utility>

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/chat_threads.h"
#include "support/platform/descriptor_limit.h"
#include "support/platform/monotonic_clock.h"
#include "support/platform/random_bytes.h"
#include "support/platform/socket_io.h"
#include "support/platform/wake_event.h"
#include "support/threads/cancellation.h"

namespace {

constexpr int kBindAttempts = 5;
constexpr int kAcceptAllowance = 5;  // failed accepts in a row that end the run
// Connections accepted at most in one wake-up.
constexpr int kAcceptBatch = 64;
// While caller runs go on, the server looks this often whether they ended (their notice is the
// usual way) and whether callers they counted are due to be told.
constexpr int kCallerLookMs = 1000;
// Descriptors the rest of the program keeps for itself (files, the display, transfers, the live
// session) when the descriptor limit bounds the places.
constexpr int kDescriptorsKept = 256;

int64_t MillisecondsOf(int64_t microseconds) { return microseconds < 0 ? 0 : microseconds / 1000; }

}  // namespace

// What one run of the server keeps: its decisions and its count of accepts.
struct SppcServerThread::RunState {
  RunState(size_t placeCount, uint64_t seed) : places(placeCount, seed) {}

  CallerPlaces places;
  uint64_t accepted = 0;         // the id of the last caller accepted
  bool listenerHasMore = false;  // the listener was ready and not yet emptied
};

SppcServerThread::SppcServerThread(AppGlobals& app) : app_(app), notice_(OpenWakeEvent()) {
  for (auto& caller : callers_) caller = std::make_unique<SppcCallerThread>(*this);
}

SppcServerThread::~SppcServerThread() { CloseWakeEvent(notice_); }
int SppcServerThread::OpenListenSocket(int port, const char* host, const BindPause& pause) {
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
    } else if (Listen(UsualListenBacklog()) != 0) {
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
// its light stays as it is. The line lock keeps a session from starting (and turning the light
// on) between the look at `connected` and the light.
void SppcServerThread::ShowFailedClientLight() {
  if (lineLock_.Lock() != kMutexNoError) return;  // a stop: the light is the stopper's
  if (app_.connected.load() == 0) ShowConnectionLight(app_, 0, kWorkerLock);
  (void)lineLock_.Unlock();  // held by this thread: it cannot fail
}

void SppcServerThread::SayEstablished(const vqString& address) {
  vqString established;
  established << "Established connection to " << address << "\n";
  SayLine(app_, established);
}

bool SppcServerThread::TellHeldIfFirst(const vqString& address, HeldReports& held) {
  if (!unproven_.Note(address, MonotonicClockMs(), app_.waits.unprovenReportIntervalMs.load())) {
    held.Clear();
    return false;
  }
  // A caller of whom nothing was held yet (turned away at its accept) was never announced.
  if (!held.Empty()) SayEstablished(address);
  held.Tell(app_, kWorkerLock);
  return true;
}

void SppcServerThread::TellUnproven(int lockFlag, bool all) {
  vqString line;
  const bool due = all ? unproven_.TakeAll(&line)
                       : unproven_.TakeDue(MonotonicClockMs(),
                                           app_.waits.unprovenReportIntervalMs.load(), &line);
  if (!due) return;
  vqString shown;
  shown << line << "\n";
  SayLine(app_, shown);
  Report(app_, lockFlag, line.c_str());
}

void SppcServerThread::ShowClientFailed() {
  SayLine(app_, "Error connecting chat client\n");
  SayLine(app_, "The chat session was not started\n");
  ShowFailedClientLight();
}

int SppcServerThread::Run(vqThreadRecord*) {
  app_.connected = 0;
  app_.connectedClients = 0;
  // Each held caller holds a descriptor.
  size_t placeCount = places_;
  const int limit = DescriptorLimit();
  if (limit > 0) {
    placeCount = std::min(placeCount, static_cast<size_t>(std::max(1, limit - kDescriptorsKept)));
  }
  uint64_t seed = 0;
  if (!RandomBytes(&seed, sizeof seed)) seed = static_cast<uint64_t>(MonotonicClockMs());
  RunState run(placeCount, seed);
  // Without a watch (no descriptor for it) no caller can be waited for, and without a caller
  // thread none can be let in.
  if (!lobby_.Open(Handle(), notice_) || !StartCallerThreads()) return CannotServe();
  int allowance = kAcceptAllowance;
  for (;;) {
    LobbyEvents events;
    const bool waited = lobby_.Wait(NextWakeMs(run), &events);
    if (!waited && CurrentThreadCancelRequested()) return -1;  // the stop: not a failure
    if (events.noticeReady) DrainWakeEvent(notice_);
    ReapCallers(run);
    for (uint64_t id : events.blocksCame) run.places.BlockCame(id);
    ExpireCallers(run);
    if (events.listenerReady) run.listenerHasMore = true;
    const int taken = waited ? TakeNewcomers(run) : -1;
    StartWork(run);
    TellUnproven(kWorkerLock, false);
    if (taken > 0) allowance = kAcceptAllowance;
    if (taken >= 0) continue;
    if (CurrentThreadCancelRequested()) return -1;
    if (vqThread::SleepMilliseconds(app_.waits.acceptRetryPauseMs.load()) != 0) return -1;
    if (--allowance > 0) continue;
    return CannotServe();
  }
}

int SppcServerThread::CannotServe() {
  SayLine(app_, "Could not start chat server\n");
  Report(app_, kWorkerLock, "Could not start chat server", "Accept error staring SPPC server");
  return -1;
}

int SppcServerThread::TakeNewcomers(RunState& run) {
  int taken = 0;
  for (;;) {
    if (door_) {
      if (!Admit(run)) break;
      continue;
    }
    if (!run.listenerHasMore || taken >= kAcceptBatch) break;
    const int accepted = AcceptPending();
    if (accepted < 0) {
      run.listenerHasMore = false;
      if (accepted != kNothingPending && taken == 0) return -1;
      break;
    }
    ++taken;
    door_ = Accepted(run);
  }
  // While one waits at the door the others wait in the listener's queue, in the order they came.
  lobby_.WatchListener(!door_);
  return taken;
}

std::unique_ptr<LobbyCaller> SppcServerThread::Accepted(RunState& run) {
  char addressText[kSocketNameBufferSize];
  int port = -1;
  PeerNameAndPort(addressText, &port);
  auto caller = std::make_unique<LobbyCaller>();
  caller->handle = ReleaseAccepted();
  caller->address = vqString(addressText[0] != '\0' ? addressText : "UNKNOWN");
  caller->shareKey = ShareKey(caller->address.c_str());
  caller->port = port;
  caller->id = ++run.accepted;
  // The time of its first report is its accept.
  caller->held.Add(ComposeReport(app_, PeerPrefix(vqString(), caller->address, port),
                                 "Established SPPC connection"));
  return caller;
}

bool SppcServerThread::Admit(RunState& run) {
  LobbyCaller& caller = *door_;
  // A caller's times start at its admission: a wait at the door is no fault of its own.
  const int64_t now = MonotonicClockMs();
  const int64_t authMs = int64_t{app_.authTimeout.load()} * 1000;
  const int64_t keyProofDeadline =
      now + std::min<int64_t>(authMs, app_.waits.callerKeyProofMs.load());
  const int64_t grace =
      CallerGraceMs(true, MillisecondsOf(SocketRoundTripMicroseconds(caller.handle)));
  uint64_t letGo = 0;
  switch (run.places.Admit(caller.id, caller.shareKey, now, grace, keyProofDeadline, heldBack_,
                           &letGo)) {
    case CallerPlaces::Admission::kWait: return false;
    case CallerPlaces::Admission::kHeldBack:
      LetGo(caller, LetGoWhy::kHeldBack);
      door_.reset();
      return true;
    case CallerPlaces::Admission::kAdmitted: break;
  }
  if (letGo != 0) {
    if (std::unique_ptr<LobbyCaller> gone = lobby_.Take(letGo)) LetGo(*gone, LetGoWhy::kNoPlace);
  }
  caller.keyProofDeadlineMs = keyProofDeadline;
  caller.deadlineMs = now + authMs;
  caller.answeredMs = now;
  StartExchange(caller);
  lobby_.Add(std::move(door_));
  return true;
}

void SppcServerThread::StartExchange(LobbyCaller& caller) {
  caller.peer = std::make_unique<PeerSession>();
  PeerSession& peer = *caller.peer;
  peer.AttachConnection(caller.handle);
  peer.timeoutSeconds = app_.sessionTimeout.load();
  peer.timeoutMicroseconds = 0;
  peer.peerPort = caller.port;
  peer.SetAddress(caller.address.c_str());
  CscrAcceptOptions options;
  options.deadlineMs = caller.deadlineMs;
  options.keyProofDeadlineMs = caller.keyProofDeadlineMs;
  options.keyProven = [this, &caller] {
    if (CurrentThreadCancelRequested()) return false;
    heldBack_.Forgive(caller.shareKey);
    SayEstablished(caller.address);
    return true;
  };
  options.heldUntilKeyProven = &caller.held;
  caller.exchange = std::make_unique<CscrAcceptor>(app_, kWorkerLock, peer, std::move(options));
}

bool SppcServerThread::StartCallerThreads() {
  int started = 0;
  for (int slot = 0; slot < kCallerThreads; ++slot) {
    vqThreadRecord*& record = callerRuns_[slot];
    if (record == nullptr) record = StartJoinableRun(*callers_[slot]);
    started += record != nullptr ? 1 : 0;
  }
  return started > 0;
}

void SppcServerThread::StartWork(RunState& run) {
  for (int slot = 0; slot < kCallerThreads; ++slot) {
    if (callerRuns_[slot] == nullptr || !callers_[slot]->Idle()) continue;
    const uint64_t id = run.places.TakeWork();
    if (id == 0) return;
    std::unique_ptr<LobbyCaller> caller = lobby_.Take(id);
    if (!caller) {
      Leave(run, id, CallerLeaves::kServed);
      continue;
    }
    callers_[slot]->Hand(std::move(caller));
  }
}

void SppcServerThread::ReapCallers(RunState& run) {
  for (int slot = 0; slot < kCallerThreads; ++slot) {
    SppcCallerThread::Outcome outcome;
    uint64_t id = 0;
    std::unique_ptr<LobbyCaller> caller;
    if (!callers_[slot]->TakeDone(&outcome, &id, &caller)) continue;
    switch (outcome) {
      case SppcCallerThread::Outcome::kAnswered: {
        const int64_t grace =
            CallerGraceMs(false, MillisecondsOf(SocketRoundTripMicroseconds(caller->handle)),
                          caller->lastResponseMs);
        run.places.Answered(id, caller->answeredMs, grace);
        lobby_.Add(std::move(caller));
        break;
      }
      case SppcCallerThread::Outcome::kFailed: Leave(run, id, CallerLeaves::kMisconduct); break;
      case SppcCallerThread::Outcome::kServed:
      case SppcCallerThread::Outcome::kCancelled: Leave(run, id, CallerLeaves::kServed); break;
    }
  }
}

void SppcServerThread::ExpireCallers(RunState& run) {
  const int64_t now = MonotonicClockMs();
  for (uint64_t id : run.places.Expired(now)) {
    Leave(run, id, CallerLeaves::kMisconduct);
    std::unique_ptr<LobbyCaller> gone = lobby_.Take(id);
    if (!gone) continue;
    // One that sent nothing at all is told so; any other as the wait of its step would tell it.
    if (gone->exchange->AtStart() && SocketQueuedBytes(gone->handle) <= 0) {
      LetGo(*gone, LetGoWhy::kSilent);
      continue;
    }
    gone->exchange->TimedOut(*this);
    LetGo(*gone, LetGoWhy::kTimedOut);
  }
}

void SppcServerThread::Leave(RunState& run, uint64_t id, CallerLeaves why) {
  run.places.Leave(id, why, MonotonicClockMs(), heldBack_, app_.waits.callerHoldBackMs.load(),
                   app_.waits.callerHoldBackCapMs.load());
}

int SppcServerThread::NextWakeMs(const RunState& run) const {
  const int64_t now = MonotonicClockMs();
  int64_t wake = -1;
  auto consider = [&wake](int64_t at) {
    if (at >= 0 && (wake < 0 || at < wake)) wake = at;
  };
  consider(run.places.NextDeadlineMs());
  consider(unproven_.NextDueMs());
  if (door_ && run.places.NextStallMs() < std::numeric_limits<int64_t>::max()) {
    consider(run.places.NextStallMs());
  }
  const bool working = std::any_of(std::begin(callers_), std::end(callers_),
                                   [](const auto& caller) { return !caller->Idle(); });
  if (working) consider(now + kCallerLookMs);
  if (wake < 0) return -1;
  return static_cast<int>(std::clamp<int64_t>(wake - now, 0, 1 << 30));
}

void SppcServerThread::LetGo(LobbyCaller& caller, LetGoWhy why) {
  vqSocket::CloseHandleOrderly(caller.handle);
  TellLetGo(caller.address, caller.port, caller.held, why);
}

void SppcServerThread::TellLetGo(const vqString& address, int port, HeldReports& held,
                                 LetGoWhy why) {
  if (!TellHeldIfFirst(address, held)) return;
  // In full, in the words of that kind of failure.
  PeerSession record;  // named by its address and port: it gave no name
  record.SetAddress(address.c_str());
  record.peerPort = port;
  // A refusal for want of room: its reason in the log, and in the conversation.
  const char* reason = nullptr;
  switch (why) {
    case LetGoWhy::kSilent:
      ReportPeer(app_, kWorkerLock, &record, "CSCR auth failed cannot start session auth",
                 "Nothing sent by the first frame's deadline");
      ReportPeer(app_, kWorkerLock, &record, "SPPC auth failed");
      ShowClientFailed();
      return;
    case LetGoWhy::kTimedOut:
      ReportPeer(app_, kWorkerLock, &record, "SPPC auth failed");
      ShowClientFailed();
      return;
    case LetGoWhy::kNoPlace: reason = "Too many callers waiting to be let in"; break;
    case LetGoWhy::kHeldBack:
      reason = "Address held back after callers that did not prove the key";
      break;
  }
  ReportPeer(app_, kWorkerLock, &record, "SPPC connection refused", reason);
  // Named by its address: one turned away at its accept was never announced.
  vqString shown;
  shown << "Connection from " << address << " refused: " << reason << "\n";
  SayLine(app_, shown);
  SayLine(app_, "The chat session was not started\n");
  ShowFailedClientLight();
}

void SppcServerThread::StopCallers() {
  for (int slot = 0; slot < kCallerThreads; ++slot) {
    vqThreadRecord*& record = callerRuns_[slot];
    // A stopped run closes the connection of the caller it holds (its OnCancel). One that would
    // not stop keeps its record for a later stop.
    if (record != nullptr && callers_[slot]->Destroy(record, 1) == 0) record = nullptr;
    SppcCallerThread::Outcome outcome;
    uint64_t id = 0;
    std::unique_ptr<LobbyCaller> answered;
    if (record == nullptr && callers_[slot]->TakeDone(&outcome, &id, &answered) && answered) {
      vqSocket::CloseHandleOrderly(answered->handle);
    }
  }
  lobby_.CloseAll();
  if (door_) {
    vqSocket::CloseHandleOrderly(door_->handle);
    door_.reset();
  }
}

void SppcServerThread::OnFinish(vqThreadRecord*) { EndServing(kWorkerLock); }

void SppcServerThread::OnCancel(vqThreadRecord*) { EndServing(kGuiLock); }

void SppcServerThread::EndServing(int lockFlag) {
  // The callers first: none of them starts a session or sets a flag after this. A session whose
  // receive run still holds the line stays live, and its end clears the flag.
  StopCallers();
  if (!ReceiveRunGoing()) app_.connected = 0;
  app_.connectedClients = 0;
  DropPendingSession();
  CloseOwnHandle();
  // What was not told yet of the callers let go.
  TellUnproven(lockFlag, true);
}
