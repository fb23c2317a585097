/*
 * Gets a file transfer going between two chat partners and stops it again. The request travels
 * over the chat connection; once it is accepted, the hosting side listens on the chat port plus
 * one, and the other side connects there, authenticates and sends its own request. The two sides
 * start independently, which is why connecting is retried with growing pauses. Stopping takes the
 * process thread before the server thread, since the first can start the second. The functions
 * share the transfer flags and the peer record in AppGlobals with the thread bodies.
 */
#include "sessions/transfer/transfer_start.h"

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/control/control_message.h"
#include "sessions/control/cscr.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/session_socket.h"
#include "sessions/control/thread_runs.h"
#include "sessions/transfer/transfer_sequences.h"
#include "support/platform/monotonic_clock.h"
#include "support/threads/cancellation.h"

namespace {

constexpr int kServerBacklog = 5;

// One thread's stop and its report (nothing for a slot without a run). False when the run did
// not stop and the stop is not forced.
bool StopOne(AppGlobals& app, SessionObjects& objects, vqThread& thread, vqThreadRecord*& slot,
             int force, int reportFlag, bool quiet, const char* waitFailed,
             const char* cancelFailed, const char* forced, const char* stopped) {
  const ThreadStopResult stop = StopThreadRun(objects, thread, slot, force);
  const char* outcome = nullptr;
  switch (stop.outcome) {
    case ThreadStopOutcome::kNoRun: break;
    case ThreadStopOutcome::kEnded:
    case ThreadStopOutcome::kStopped: outcome = stopped; break;
    case ThreadStopOutcome::kWaitFailed:
    case ThreadStopOutcome::kCancelFailed:
      // This report does not look at `quiet`: a wait or cancel that failed is told even when only
      // leftovers are being dropped.
      Report(app, reportFlag,
             stop.outcome == ThreadStopOutcome::kWaitFailed ? waitFailed : cancelFailed);
      if (!stop.forced) return false;
      outcome = forced;
      break;
  }
  if (outcome != nullptr && !quiet) Report(app, reportFlag, outcome);
  return true;
}

}  // namespace

int TransferConnectPauseMs(int failedTries, int longestMs) {
  int pause = 1;
  // After 4 failed tries the pause has doubled three times, from 1 to 2 to 4 to 8. With
  // `longestMs` 5 and 10 tries the loop stops at 8, the first value not below the limit, and 5 is
  // returned.
  for (int tried = 1; tried < failedTries && pause < longestMs; ++tried) pause *= 2;
  // A limit of zero or less gives 0, so the caller never gets a negative pause.
  return pause < longestMs ? pause : (longestMs > 0 ? longestMs : 0);
}

int SendUploadRequest(AppGlobals& app, int reportFlag) {
  Report(app, reportFlag,
         app.hosting.load() ? "Sending file transfer request to SPPFT client"
                            : "Sending file transfer request to SPPFT server");
  // Set before the checks, so the failure returns below leave it at 1; the process thread clears
  // it in EndTransfer when its run ends.
  app.transferActive = 1;
  PeerSession& peer = app.chatPeer;
  if (peer.secondSocketHandle.load() < 0) {
    Report(app, reportFlag, kTransferFailed, "The SPPFT service is no longer connected");
    return 0;
  }
  SessionSocket socket;  // borrows the chat peer's connection for this one message
  ControlSendFailure failure;
  if (SendControlMessage(app, reportFlag, socket, peer, "upload request", 'U', 0, nullptr, 0,
                         &failure) != 1) {
    Report(app, reportFlag, kTransferFailed,
           failure.step == ControlSendStep::kSend ? "Error sending SPPFT upload HDR"
                                                  : "Error encrypting SPPFT upload HDR");
    return 0;
  }
  Report(app, reportFlag, "Waiting for SPPFT reply to file transfer request");
  return 1;
}

int StartSppftServer(AppGlobals& app, SessionObjects& objects, int reportFlag, int restart) {
  if (restart) StopTransferThreads(app, objects, 1, reportFlag);
  Report(app, reportFlag, "Initializing SPPFT file sharing server");
  SppftServerThread& server = objects.transferServerThread;
  // Listening starts on the calling thread, so a port that cannot be bound is told to the caller
  // as 0, and the new run finds its socket ready to wait on.
  if (server.OpenListenSocket(app.chatPort.load() + 1, kServerBacklog, reportFlag) != 0) {
    ShowTransferFailed(app);
    Report(app, reportFlag, kTransferFailed, "Cannot initialize SPPFT file sharing server",
           server.ErrorText());
    return 0;
  }
  const int32_t started = StartThreadRun(objects, server, objects.transferServerThreadRecord);
  if (started != kThreadNoError) {
    // No run exists whose hooks would close the listening socket, so it is closed here.
    server.Close();
    ShowTransferFailed(app);
    Report(app, reportFlag, kTransferFailed, "Cannot start SPPFT file sharing services thread",
           ThreadErrorText(started));
    return 0;
  }
  // A non-zero `transferState` means this side sends, so the partner is the one who will download.
  Report(app, reportFlag,
         app.transferState.load() ? "SPPFT file services started, waiting to download"
                                  : "SPPFT file services started, waiting for upload");
  return 1;
}

int ConnectSppftServer(AppGlobals& app, int reportFlag, vqSocket& socket) {
  const vqString address = app.CopyShared(app.serverAddress);
  const int port = app.chatPort.load() + 1;
  vqString where;
  where << "SPPFT file server " << address << " port number " << port;
  Report(app, reportFlag, "Connecting to SPPFT file server", where.c_str());

  auto fail = [&](const char* reason, const char* detail) {
    // Closing comes first, so each failed return, a cancelled one included, leaves the socket
    // closed; a cancelled run then says nothing.
    socket.Close();
    if (CurrentThreadCancelRequested()) return 0;
    ShowTransferFailed(app);
    Report(app, reportFlag, kTransferFailed, reason, detail);
    return 0;
  };
  // The server may still be opening its socket: try at once, then again after short pauses.
  const int64_t limit = MonotonicClockMs() + app.waits.transferConnectLimitMs.load();
  bool connected = false;
  for (int failedTries = 1; !connected; ++failedTries) {
    // Startup and Open run again on each turn because the socket was closed after the last
    // refusal. A failure here ends the attempt; only a failed Connect is tried again.
    if (socket.Startup() != 0 || socket.Open(kSocketKindTcp, port, address.c_str()) < 0) {
      return fail("Cannot connect to SPPFT file server", socket.ErrorText());
    }
    connected = socket.Connect() == 0;
    if (connected) break;
    // The time limit is tested after a failed Connect, so one try is made even with a limit of 0.
    if (CurrentThreadCancelRequested() || MonotonicClockMs() >= limit) {
      return fail("Cannot connect to SPPFT file server", socket.ErrorText());
    }
    socket.Close();
    const int pause =
        TransferConnectPauseMs(failedTries, app.waits.transferConnectRetryMs.load());
    if (vqThread::SleepMilliseconds(pause) != 0) {
      return fail("Cannot connect to SPPFT file server", nullptr);
    }
  }

  PeerSession& peer = app.transferPeer;
  // The reset has to come before the fields below are filled, or it would wipe them. Both handles
  // name the same socket, as the transfer has a single connection.
  peer.Reset();
  peer.socketHandle = socket.Handle();
  peer.secondSocketHandle = socket.Handle();
  peer.timeoutSeconds = app.transferTimeout.load();
  peer.timeoutMicroseconds = 0;
  // The order matches Admit on the hosting side: authentication, then one sealed message whose
  // letter must be 'C' to be admitted.
  if (CscrAuthConnect(app, reportFlag, socket, peer) != 1) {
    return fail("SPPFT auth failed", nullptr);
  }
  ControlSendFailure failure;
  if (SendControlMessage(app, reportFlag, socket, peer, "connection", 'C', 0, nullptr, 0,
                         &failure) != 1) {
    return fail(failure.step == ControlSendStep::kSend ? "Error sending SPPFT CN HDR"
                                                       : "Error encrypting SPPFT CN HDR",
                nullptr);
  }
  return 1;
}

int StopTransferThreads(AppGlobals& app, SessionObjects& objects, int force, int reportFlag,
                        int asked) {
  // A worker still waiting for the partner's answer is refused (its run is stopped below too).
  app.transferHandoff.Deliver(TransferAnswer::kRefused);
  // Without a transfer in progress only leftovers go, without a word; their runs are still
  // cancelled and joined before their records are dropped.
  // The busy levels of the runs are ended by the runs' own hooks as they are stopped.
  const bool active = app.transferActive.load() != 0;
  // `active` is read before the stops because EndTransfer, run as a thread's hook, sets
  // `transferActive` to 0; read afterwards, a real transfer would look like leftovers.
  const bool quiet = !active;
  // The process thread first: on the hosting side it starts the file server once the partner
  // accepted, so a server stopped before it could be started again behind the stop.
  if (!StopOne(app, objects, objects.uploadThread, objects.uploadThreadRecord, force, reportFlag,
               quiet, "Error waiting for SPPFT process thread",
               "Error stopping SPPFT process thread", "SPPFT process thread forced to stop",
               "SPPFT process thread stopped")) {
    return 0;
  }
  if (!StopOne(app, objects, objects.transferServerThread, objects.transferServerThreadRecord,
               force, reportFlag, quiet, "Error waiting for SPPFT server thread",
               "Error stopping SPPFT server thread", "SPPFT server thread forced to stop",
               "SPPFT server thread stopped")) {
    return 0;
  }
  if (!active) return 1;
  if (asked) {
    app.conversation << StreamClear << "File transfer terminated"
                     << "\n"
                     << StreamFlush;
    Report(app, reportFlag, "SPPFT thread stopped by user during file transfer");
  } else {
    Report(app, reportFlag, "SPPFT thread stopped during file transfer");
  }
  return 1;
}

int StopTransferThreads(AppGlobals& app, int force, int reportFlag, int asked) {
  SessionObjects* objects = app.sessions.get();
  if (objects == nullptr) return 1;
  return StopTransferThreads(app, *objects, force, reportFlag, asked);
}
