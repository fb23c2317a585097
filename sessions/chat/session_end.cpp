#include "sessions/chat/session_end.h"

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/control/control_message.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"

namespace {

bool ConnectionOpen(const PeerSession& peer) {
  return peer.socketHandle.load() >= 0 && peer.secondSocketHandle.load() >= 0;
}

}  // namespace

void EndChatSession(AppGlobals& app, int lockFlag, vqSocket& socket) {
  if (ConnectionOpen(app.chatPeer) &&
      SendDisconnectRequest(app, lockFlag, socket, app.chatPeer) == 0) {
    // The 'D' could not be sealed. Closing without it is still an end the partner sees, where
    // keeping the connection open would leave it with no receive thread and the line busy.
    app.conversation << StreamClear
                     << (app.chatRoomMode.load() ? "Error closing chatroom session"
                                                 : "Error closing chat session")
                     << "\n"
                     << StreamFlush;
  }
  CloseChatSession(app);
}

void CloseChatSession(AppGlobals& app) {
  app.chatPeer.CloseConnection();
  app.SetShared(app.peerAddress, "");
  app.roomStatsPending = 0;  // no statistics wait outlives its session
  // A request of ours still waiting for the partner's answer will not get one now.
  app.transferHandoff.Deliver(TransferAnswer::kRefused);
  app.receiveThreadRunning = 0;
  app.chatRoomMode = 0;
  app.connected = 0;  // last: see invariant 2
}

int StopReceiveThread(AppGlobals& app, int force) {
  app.receiveThreadRunning = 0;
  const char* outcome = nullptr;
  SessionObjects* objects = app.sessions.get();
  if (objects != nullptr) {
    const ThreadStopResult stop =
        StopThreadRun(*objects, objects->receiveThread, objects->receiveThreadRecord, force);
    switch (stop.outcome) {
      case ThreadStopOutcome::kNoRun: break;
      case ThreadStopOutcome::kEnded:
      case ThreadStopOutcome::kStopped: outcome = "SPPC TK thread stopped"; break;
      case ThreadStopOutcome::kWaitFailed:
      case ThreadStopOutcome::kCancelFailed:
        Report(app, kGuiLock,
               stop.outcome == ThreadStopOutcome::kWaitFailed ? "Error waiting for SPPC TK thread"
                                                              : "Error stopping SPPC TK thread");
        if (!stop.forced) return 0;
        outcome = "SPPC TK thread forced to stop";
        break;
    }
  }
  app.connected = 0;
  app.chatRoomMode = 0;
  if (outcome != nullptr) Report(app, kGuiLock, outcome);
  return 1;
}
