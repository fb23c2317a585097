// A caller thread of the chat server, once its partner has asked for a session: the busy answer
// while one is live, or the welcome and the start of the session's receive thread. The server
// keeps what the callers share: whether a session is live, and the one still pending.
//
// The flags of the new session (hosting, connected) are set before its receive thread starts:
// a partner that signs off at once then finds them set and its session's end clears them, instead
// of this thread setting `connected` after the session is already over (a line busy for good).
#include "app/app_globals.h"
#include "app/banner.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "app/sound.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/chat_threads.h"
#include "sessions/control/control_message.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/platform/monotonic_clock.h"
#include "support/threads/cancellation.h"

namespace {

// How long a receive run that is past its last step (its session's `connected` already clear) is
// given to end, and how often it is looked at meanwhile.
constexpr int64_t kSessionEndWaitMs = 5000;
constexpr int64_t kSessionEndPollMs = 5;

// True when the receive thread's slot holds no run, or one that has ended.
bool ReceiveRunEnded(SessionObjects& objects) {
  std::lock_guard<std::mutex> hold(objects.recordLock);
  const vqThreadRecord* run = objects.receiveThreadRecord;
  return run == nullptr || run->State() == kThreadExited;
}

}  // namespace

bool SppcServerThread::ReceiveRunGoing() {
  SessionObjects* objects = objects_;
  return objects != nullptr && !ReceiveRunEnded(*objects);
}

bool SppcServerThread::SessionLive() {
  SessionObjects* objects = objects_;
  const int64_t until = MonotonicClockMs() + kSessionEndWaitMs;
  for (;;) {
    if (app_.connected.load()) return true;
    if (objects == nullptr || ReceiveRunEnded(*objects)) return false;
    // A run that has not ended in this time is stuck: its line stays busy.
    if (MonotonicClockMs() >= until) return true;
    if (vqThread::SleepMilliseconds(kSessionEndPollMs) != 0) return true;  // stopped
  }
}

void SppcCallerThread::RefuseBusy(const vqString& shownName) {
  PeerSession& handshake = *caller_->peer;
  vqString refused;
  refused << "Session in progress " << shownName << " connection refused"
          << "\n";
  SayLine(app_, refused);
  ReportPeer(app_, kWorkerLock, &handshake, "SPPC session in progress connection refused");
  const int sent =
      SendControlMessage(app_, kWorkerLock, *this, handshake, "SPPC BU message", 'B', 0, nullptr, 0);
  CloseConnection();
  if (sent == 1 || CurrentThreadCancelRequested()) return;
  ReportPeer(app_, kWorkerLock, &handshake,
             sent == 0 ? "Error encrypting SPPC BU HDR" : "Error sending SPPC BU HDR");
  // The light stays as it is: the line is busy with a live session, which keeps it on.
}

SppcCallerThread::Outcome SppcCallerThread::OpenSession(const vqString& shownName) {
  PeerSession& handshake = *caller_->peer;
  vqString starting;
  starting << "Starting chat session with " << shownName << "\n";
  SayLine(app_, starting);
  ReportPeer(app_, kWorkerLock, &handshake, "Starting SPPC session");

  const vqString address = handshake.Address();
  app_.SetShared(app_.peerAddress, address);
  {
    std::lock_guard<std::mutex> hold(server_.sessionLock_);
    PeerSession& peer = app_.chatPeer;
    peer.Reset();  // no session is live: its connection was closed when it ended
    peer.AttachConnection(TakeConnection());
    peer.timeoutSeconds = handshake.timeoutSeconds.load();
    peer.timeoutMicroseconds = 0;
    peer.peerPort = handshake.peerPort.load();
    peer.SetAddress(address.c_str());
    peer.SetUserName(handshake.UserName().c_str());
    peer.SetScreenName(handshake.ScreenName().c_str());
    server_.sessionPending_ = true;
  }

  const int started = StartSession();
  app_.hosting = 1;
  if (started == 1) {
    ShowConnectionLight(app_, 1, kWorkerLock);
    ++app_.connectedClients;
    return Outcome::kServed;
  }
  server_.DropPendingSession();
  if (CurrentThreadCancelRequested()) return Outcome::kCancelled;
  server_.ShowClientFailed();
  return Outcome::kServed;
}

int SppcCallerThread::StartSession() {
  AppGlobals& app = app_;
  PeerSession& peer = app.chatPeer;
  // The welcome waits for the sound (bounded, and cut short by a stop).
  if (app.enableAudio.load()) PlayWaveFile(app, app.CopyShared(app.audioFile));
  if (CurrentThreadCancelRequested()) return 0;

  vqString banner = app.CopyShared(app.bannerText);
  if (banner.IsEmpty()) {
    LoadBanner(app, kWorkerLock);
    banner = app.CopyShared(app.bannerText);
  }
  ControlSendFailure failure;
  const int sent =
      SendControlMessage(app, kWorkerLock, *this, peer, "SPPC WM", 'W', 0,
                         reinterpret_cast<const uint8_t*>(banner.c_str()), banner.Length(),
                         &failure);
  if (sent != 1) {
    if (CurrentThreadCancelRequested()) return 0;
    if (failure.step == ControlSendStep::kSealBody) {
      Report(app, kWorkerLock, "Cannot start SPPC session", "SPPC WM encryption error");
    } else if (failure.step == ControlSendStep::kSealHeader) {
      Report(app, kWorkerLock, "Cannot start SPPC session", "SPPC BL encryption error");
    } else {
      vqString signedOff;
      signedOff << PrintableName(peer.UserName()) << " has signed off"
                << "\n";
      SayLine(app, signedOff);
      ReportPeer(app, kWorkerLock, &peer, "Has signed off");
    }
    return 0;
  }
  ReportPeer(app, kWorkerLock, &peer, "SPPC WM sent");

  std::lock_guard<std::mutex> hold(server_.sessionLock_);
  if (CurrentThreadCancelRequested()) return 0;  // the stop's clean-up closes the connection
  SessionObjects* objects = server_.objects_;
  app.hosting = 1;
  app.connected = 1;
  const int32_t error =
      objects != nullptr
          ? StartThreadRun(*objects, objects->receiveThread, objects->receiveThreadRecord)
          : kThreadCreateError;
  if (error != kThreadNoError) {
    app.connected = 0;
    Report(app, kWorkerLock, "Could not start SPPC TK thread", ThreadErrorText(error));
    return 0;
  }
  server_.sessionPending_ = false;  // the receive run owns the session now
  ReportPeer(app, kWorkerLock, &peer, "SPPC session started");
  return 1;
}

void SppcServerThread::DropPendingSession() {
  std::lock_guard<std::mutex> hold(sessionLock_);
  if (!sessionPending_) return;
  // A run that is being stopped gets no send lock: its stop's clean-up closes it then.
  if (!app_.chatPeer.CloseConnection()) return;
  sessionPending_ = false;
  app_.SetShared(app_.peerAddress, "");
}
