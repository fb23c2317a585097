// The chat server thread: the listening socket, the accept loop, the lobby of callers that have
// not been handed to a caller thread yet, and the caller threads that let them in
// (chat_caller.cpp). The start of a session is in chat_server_session.cpp.
//
// No caller can hold the line for another: a caller waits in the lobby without a thread until its
// first bytes come, then in line for a caller thread; it must prove the key within
// AppGlobals::waits.callerKeyProofMs of its accept (never past the authentication time-out), and
// its whole way in (the authentication and its 'C') is over within AppGlobals::authTimeout
// seconds. Up to kMaxCallersLetIn callers are let in at once; callers that keep the server waiting
// give their places to newcomers (chat_threads.h). Every waiting connection is taken at each
// wake-up. Five accepts that fail in a row end the run; a good accept refills the allowance.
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
  int taken = 0;
  for (;;) {
    const int accepted = AcceptPending();
    if (accepted == kNothingPending) return taken;
    if (accepted < 0) return taken > 0 ? taken : -1;
    ++taken;
    TakeCaller();
  }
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
  caller.port = port;
  if (lobby_.IsFull()) {
    std::optional<WaitingCaller> longest = lobby_.TakeLongestSilent();
    if (!longest) {
      // Every place is held by a caller in line for a thread, which has spoken: the newcomer goes
      // before anything was said of it.
      LetGo(caller, LetGoWhy::kLobbyFull);
      return;
    }
    LetGo(*longest, LetGoWhy::kLobbyFull);
  }
  // The caller's times are fixed at its accept, and so is the time of its first report.
  const int64_t now = MonotonicClockMs();
  const int64_t authMs = int64_t{app_.authTimeout.load()} * 1000;
  caller.deadlineMs = now + authMs;
  caller.keyProofDeadlineMs = now + std::min<int64_t>(authMs, app_.waits.callerKeyProofMs.load());
  caller.held.Add(ComposeReport(app_, PeerPrefix(vqString(), address, port),
                                "Established SPPC connection"));
  lobby_.Add(std::move(caller));
}

void SppcServerThread::LetCallersIn() {
  while (lobby_.AnyInLine()) {
    const int slot = FreeCallerSlot();
    if (slot < 0) return;
    SppcCallerThread& thread = *callers_[slot];
    vqThreadRecord*& run = callerRuns_[slot];
    thread.Prepare(lobby_.TakeFirstInLine());
    run = thread.Create(kThreadJoinable, 0);
    if (run != nullptr && run->LastError() == kThreadNoError) continue;
    delete run;  // not started: the connection and the rest are still the caller thread's
    run = nullptr;
    int32_t handle = thread.TakeHandshakeConnection();
    vqSocket::CloseHandleOrderly(handle);
    TellLetGo(thread.address_, thread.port_, thread.held_, LetGoWhy::kNoThread);
    return;
  }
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
  ReapCallers();
  for (int i = 0; i < kMaxCallersLetIn; ++i) {
    if (callerRuns_[i] == nullptr) return i;
  }
  for (;;) {
    const int64_t now = MonotonicClockMs();
    int stalled = -1;
    int64_t longestMs = kStalledCallerMs - 1;
    for (int i = 0; i < kMaxCallersLetIn; ++i) {
      const int64_t ms = callerRuns_[i] != nullptr ? callers_[i]->StalledMs(now) : -1;
      if (ms > longestMs) {
        longestMs = ms;
        stalled = i;
      }
    }
    if (stalled < 0) return -1;
    SppcCallerThread& thread = *callers_[stalled];
    // A caller that proved the key meanwhile keeps its place: look again.
    if (!thread.TakePlace()) continue;
    // The stopped run closes its connection (its OnCancel) and tells nothing. One that would not
    // stop keeps its record for a later stop.
    if (thread.Destroy(callerRuns_[stalled], 1) != 0) return -1;
    callerRuns_[stalled] = nullptr;
    TellLetGo(thread.address_, thread.port_, thread.held_, LetGoWhy::kNoThread);
    return stalled;
  }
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
  switch (why) {
    case LetGoWhy::kSilent:
      ReportPeer(app_, kWorkerLock, &record, "CSCR auth failed cannot start session auth",
                 "Nothing sent by the first frame's deadline");
      ReportPeer(app_, kWorkerLock, &record, "SPPC auth failed");
      ShowClientFailed();
      return;
    case LetGoWhy::kNoThread:
      ReportPeer(app_, kWorkerLock, &record, "SPPC connection refused",
                 "Too many callers being let in");
      return;
    case LetGoWhy::kLobbyFull:
      ReportPeer(app_, kWorkerLock, &record, "SPPC connection refused",
                 "Too many callers waiting to be let in");
      return;
  }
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
