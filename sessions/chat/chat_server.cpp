// The chat server thread: the listening socket, the accept loop, the lobby of callers that have
// not been handed to a caller thread yet, and the caller threads that let them in
// (chat_caller.cpp). The start of a session is in chat_server_session.cpp.
//
// No caller can hold the line for another: a caller waits in the lobby without a thread until its
// first bytes come, then in line for a caller thread; it must prove the key within
// AppGlobals::waits.callerKeyProofMs of its accept (never past the authentication time-out), and
// its whole way in (the authentication and its 'C') is over within AppGlobals::authTimeout
// seconds. Up to kMaxCallersLetIn callers are let in at once; places and threads are shared out by
// address (chat_threads.h). Each wake-up accepts at most kAcceptBatch waiting connections, so that
// expiry, letting callers in and the reports go on under a flood of connections. Five accepts
// that fail in a row end the run; a good accept refills the allowance.
#include <algorithm>
#include <optional>

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/chat_threads.h"
#include "support/platform/monotonic_clock.h"
#include "support/platform/socket_io.h"
#include "support/threads/cancellation.h"

namespace {

constexpr int kBindAttempts = 5;
constexpr int kAcceptAllowance = 5;  // failed accepts in a row that end the run
// Connections accepted at most in one wake-up: as many as the lobby usually holds.
constexpr int kAcceptBatch = 64;
// While callers are in line for a thread, the lobby looks again this often for a thread that has
// come free or a caller that has stalled long enough.
constexpr int kLineLookMs = 20;
// While caller runs go on, the server looks this often whether callers they counted are due to be
// told (and reaps the runs that ended).
constexpr int kCallerLookMs = 1000;

}  // namespace

SppcServerThread::SppcServerThread(AppGlobals& app) : app_(app) {
  for (auto& caller : callers_) caller = std::make_unique<SppcCallerThread>(*this);
}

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
  const int64_t now = MonotonicClockMs();
  heldBack_.NoteLetGo(ShareKey(address.c_str()), now, app_.waits.callerHoldBackMs.load(),
                      app_.waits.callerHoldBackCapMs.load());
  if (!unproven_.Note(address, now, app_.waits.unprovenReportIntervalMs.load())) {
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
  int allowance = kAcceptAllowance;
  for (;;) {
    LobbyEvents events;
    const bool waited = lobby_.Wait(Handle(), NextWakeMs(), &events);
    if (!waited && CurrentThreadCancelRequested()) return -1;  // the stop: not a failure
    for (WaitingCaller& caller : events.expired) {
      LetGo(caller, caller.spoke ? LetGoWhy::kNoThread : LetGoWhy::kSilent);
    }
    ReapCallers();
    LetCallersIn();
    TellUnproven(kWorkerLock, false);
    if (waited && !events.listenerReady) continue;
    // Without a wait of its own: callers in the lobby are looked after while nobody connects.
    const int accepted = waited ? AcceptWaiting() : -1;
    if (accepted >= 0) {
      if (accepted > 0) allowance = kAcceptAllowance;
      LetCallersIn();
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

int SppcServerThread::AcceptWaiting() {
  ++batch_;
  int taken = 0;
  while (taken < kAcceptBatch) {
    const int accepted = AcceptPending();
    if (accepted == kNothingPending) return taken;
    if (accepted < 0) return taken > 0 ? taken : -1;
    ++taken;
    TakeCaller();
  }
  return taken;
}

int SppcServerThread::NextWakeMs() const {
  int wakeMs = lobby_.AnyInLine() ? kLineLookMs : -1;
  const bool callersRun = std::any_of(std::begin(callerRuns_), std::end(callerRuns_),
                                      [](const vqThreadRecord* run) { return run != nullptr; });
  if (callersRun && wakeMs < 0) wakeMs = kCallerLookMs;
  const int64_t due = unproven_.NextDueMs();
  if (due >= 0) {
    const int64_t left = std::max<int64_t>(0, due - MonotonicClockMs());
    if (wakeMs < 0 || left < wakeMs) wakeMs = static_cast<int>(std::min<int64_t>(left, 1 << 30));
  }
  return wakeMs;
}

void SppcServerThread::TakeCaller() {
  char addressText[kSocketNameBufferSize];
  int port = -1;
  PeerNameAndPort(addressText, &port);
  const vqString address(addressText[0] != '\0' ? addressText : "UNKNOWN");
  WaitingCaller caller;
  caller.handle = ReleaseAccepted();
  caller.address = address;
  caller.shareKey = ShareKey(address.c_str());
  caller.port = port;
  caller.order = ++callersAccepted_;
  caller.batch = batch_;
  if (!MakePlaceFor(caller)) return;
  // The caller's times are fixed at its accept, and so is the time of its first report.
  const int64_t now = MonotonicClockMs();
  const int64_t authMs = int64_t{app_.authTimeout.load()} * 1000;
  caller.deadlineMs = now + authMs;
  caller.keyProofDeadlineMs = now + std::min<int64_t>(authMs, app_.waits.callerKeyProofMs.load());
  caller.held.Add(ComposeReport(app_, PeerPrefix(vqString(), address, port),
                                "Established SPPC connection"));
  lobby_.Add(std::move(caller));
}

// A newcomer turned away here goes before anything was said of it.
bool SppcServerThread::MakePlaceFor(WaitingCaller& newcomer) {
  ReapCallers();
  if (HeldCount() < kMaxCallersHeld) return true;
  if (heldBack_.IsHeldBack(newcomer.shareKey, MonotonicClockMs())) {
    LetGo(newcomer, LetGoWhy::kHeldBack);
    return false;
  }
  const CallerShares shares = Shares();
  const HeldCaller* giver = shares.PlaceFor(newcomer.shareKey);
  if (giver == nullptr || !LetGoHeld(*giver, LetGoWhy::kNoPlace)) {
    LetGo(newcomer, LetGoWhy::kNoPlace);
    return false;
  }
  return true;
}

size_t SppcServerThread::HeldCount() const {
  size_t count = lobby_.Count();
  for (int i = 0; i < kMaxCallersLetIn; ++i) {
    if (callerRuns_[i] != nullptr && callers_[i]->Unproven()) ++count;
  }
  return count;
}

CallerShares SppcServerThread::Shares() const {
  std::vector<HeldCaller> held;
  held.reserve(HeldCount());
  auto waiting = [&](const WaitingCaller& caller, HeldCaller::Where where) {
    HeldCaller entry;
    entry.key = caller.shareKey;
    entry.order = caller.order;
    entry.where = where;
    entry.mayGo = caller.batch != batch_;
    held.push_back(std::move(entry));
  };
  for (const WaitingCaller& caller : lobby_.Silent()) waiting(caller, HeldCaller::Where::kSilent);
  for (const WaitingCaller& caller : lobby_.InLine()) waiting(caller, HeldCaller::Where::kInLine);
  const int64_t now = MonotonicClockMs();
  for (int i = 0; i < kMaxCallersLetIn; ++i) {
    const SppcCallerThread& thread = *callers_[i];
    if (callerRuns_[i] == nullptr || !thread.Unproven()) continue;
    HeldCaller entry;
    entry.key = thread.shareKey_;
    entry.order = thread.order_;
    entry.where = HeldCaller::Where::kOnThread;
    entry.stalledMs = thread.StalledMs(now);
    entry.slot = i;
    held.push_back(std::move(entry));
  }
  return CallerShares(std::move(held));
}

void SppcServerThread::LetCallersIn() {
  while (lobby_.AnyInLine() && LetNextCallerIn()) {
  }
}

bool SppcServerThread::LetNextCallerIn() {
  ReapCallers();
  const CallerShares shares = Shares();
  const int free = FreeCallerSlot();
  for (const HeldCaller* next : shares.LineOrder()) {
    if (free >= 0) return StartCaller(free, next->order);
    const HeldCaller* giver = shares.ThreadFor(next->key);
    if (giver == nullptr) continue;
    // A caller that keeps its thread after all (it proved the key meanwhile) is looked at again
    // at the next wake-up.
    return StopUnprovenRun(giver->slot, LetGoWhy::kNoThread) &&
           StartCaller(giver->slot, next->order);
  }
  return false;
}

bool SppcServerThread::StartCaller(int slot, uint64_t order) {
  std::optional<WaitingCaller> caller = lobby_.Take(order);
  if (!caller) return false;
  SppcCallerThread& thread = *callers_[slot];
  vqThreadRecord*& run = callerRuns_[slot];
  thread.Prepare(std::move(*caller));
  run = thread.Create(kThreadJoinable, 0);
  if (run != nullptr && run->LastError() == kThreadNoError) return true;
  delete run;  // not started: the connection and the rest are still the caller thread's
  run = nullptr;
  int32_t handle = thread.TakeHandshakeConnection();
  vqSocket::CloseHandleOrderly(handle);
  TellLetGo(thread.address_, thread.port_, thread.held_, LetGoWhy::kNoThread);
  return false;
}

void SppcServerThread::ReapCallers() {
  for (int i = 0; i < kMaxCallersLetIn; ++i) {
    vqThreadRecord*& run = callerRuns_[i];
    if (run != nullptr && run->State() == kThreadExited && callers_[i]->Destroy(run, 0) == 0) {
      run = nullptr;
    }
  }
}

int SppcServerThread::FreeCallerSlot() {
  for (int i = 0; i < kMaxCallersLetIn; ++i) {
    if (callerRuns_[i] == nullptr) return i;
  }
  return -1;
}

bool SppcServerThread::LetGoHeld(const HeldCaller& held, LetGoWhy why) {
  if (held.where == HeldCaller::Where::kOnThread) return StopUnprovenRun(held.slot, why);
  std::optional<WaitingCaller> caller = lobby_.Take(held.order);
  if (!caller) return false;
  LetGo(*caller, why);
  return true;
}

bool SppcServerThread::StopUnprovenRun(int slot, LetGoWhy why) {
  SppcCallerThread& thread = *callers_[slot];
  // A caller that proved the key meanwhile keeps its place.
  if (!thread.TakePlace()) return false;
  // The stopped run closes its connection (its OnCancel) and tells nothing. One that would not
  // stop keeps its record for a later stop.
  if (thread.Destroy(callerRuns_[slot], 1) != 0) return false;
  callerRuns_[slot] = nullptr;
  TellLetGo(thread.address_, thread.port_, thread.held_, why);
  return true;
}

void SppcServerThread::LetGo(WaitingCaller& caller, LetGoWhy why) {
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
    case LetGoWhy::kNoThread: reason = "Too many callers being let in"; break;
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
  for (int i = 0; i < kMaxCallersLetIn; ++i) {
    vqThreadRecord*& run = callerRuns_[i];
    // Each stopped run closes its own connection (its OnCancel). One that would not stop keeps
    // its record for a later stop.
    if (run != nullptr && callers_[i]->Destroy(run, 1) == 0) run = nullptr;
  }
  lobby_.CloseAll();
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
