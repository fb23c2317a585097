// The receive thread's answer to the partner's request to send us files ('U'), and the partner's
// answer to ours ('u', 'n').
//
// This side is ready to take the files before it says yes: the hosting side has opened its file
// server, the connected side has started its receiving worker. When it cannot get ready it says
// no.
#include "app/app_globals.h"
#include "app/report.h"
#include "app/window_services.h"
#include "sessions/chat/receive_messages.h"
#include "sessions/control/control_message.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "sessions/transfer/transfer_start.h"
#include "support/threads/cancellation.h"

namespace {

constexpr const char* kAnswerFailed = "Error responding to SPPFT request";

// Sends the refusal 'n' (a header alone) under the session's send lock, so that it never comes
// between the parts of a chat line the windows are sending. True when it went out.
bool SendRefusal(ReceiveSession& session, const char* name) {
  const int sent = SendControlMessage(session.app, kWorkerLock, session.socket, session.peer, name,
                                      'n', 0, nullptr, 0);
  if (sent == 1) return true;
  if (CurrentThreadCancelRequested()) return false;
  if (sent == 0) {
    Report(session.app, kWorkerLock, kAnswerFailed, "SPPFT no upload HDR encryption error");
  } else {
    Report(session.app, kWorkerLock, kAnswerFailed);
  }
  return false;
}

MessageStep Finished() {
  return CurrentThreadCancelRequested() ? MessageStep::kEnded : MessageStep::kNext;
}

MessageStep RefuseWhileTransferring(ReceiveSession& session) {
  AppGlobals& app = session.app;
  app.conversation << StreamClear << "File transfer denied, currently transferring a file"
                   << "\n"
                   << StreamFlush;
  Report(app, kWorkerLock, "SPPFT request denied, currently transferring a file");
  SendRefusal(session, "no SPPFT upload");
  return Finished();
}

MessageStep RefuseUploadsDisabled(ReceiveSession& session) {
  AppGlobals& app = session.app;
  app.conversation << StreamClear << "File sharing has been disabled on this host"
                   << "\n"
                   << StreamFlush;
  Report(app, kWorkerLock, "SPPFT request denied", "File sharing has been disabled on this host");
  if (SendRefusal(session, "no upload")) app.transferWaitState = 0;
  return Finished();
}

void ShowFailed(AppGlobals& app) {
  app.conversation << StreamClear << "File transfer failed"
                   << "\n"
                   << StreamFlush;
}

// Gets this side ready to receive: the file server (hosting side) or the receiving worker, armed
// for the acceptance that follows the 'u'. True when ready.
bool PrepareToReceive(ReceiveSession& session) {
  AppGlobals& app = session.app;
  if (session.objects == nullptr) return false;
  SessionObjects& objects = *session.objects;
  app.transferState = 0;  // the partner sends; a send state left from an earlier request goes
  if (app.hosting.load()) return StartSppftServer(app, objects, kWorkerLock, 1) == 1;

  StopTransferThreads(app, objects, 1, kWorkerLock);
  if (!app.transferHandoff.Arm()) return false;
  // Set before the worker starts: it clears the flag when it ends, which may be at once.
  app.transferActive = 1;
  const int32_t started = StartThreadRun(objects, objects.uploadThread, objects.uploadThreadRecord);
  if (started == kThreadNoError) return true;
  app.transferHandoff.Disarm();
  app.transferActive = 0;
  ShowFailed(app);
  Report(app, kWorkerLock, "File transfer failed", "Cannot start SPPFT process thread",
         ThreadErrorText(started));
  return false;
}

MessageStep AcceptUpload(ReceiveSession& session) {
  AppGlobals& app = session.app;
  if (!PrepareToReceive(session)) {
    if (CurrentThreadCancelRequested()) return MessageStep::kEnded;
    SendRefusal(session, "no SPPFT upload");
    return Finished();
  }
  ControlSendFailure failure;
  if (SendControlMessage(app, kWorkerLock, session.socket, session.peer, "SPPFT upload ok", 'u', 0,
                         nullptr, 0, &failure) != 1) {
    if (CurrentThreadCancelRequested()) return MessageStep::kEnded;
    ShowFailed(app);
    if (failure.step == ControlSendStep::kSend) {
      Report(app, kWorkerLock, "File transfer failed", kAnswerFailed);
    } else {
      Report(app, kWorkerLock, "File transfer failed", kAnswerFailed,
             "SPPFT upload ok HDR encryption error");
    }
    // Nobody will connect or send: what was readied for the partner goes again.
    StopTransferThreads(app, *session.objects, 1, kWorkerLock);
    return Finished();
  }
  app.transferWaitState = 1;
  if (!app.hosting.load()) app.transferHandoff.Deliver(TransferAnswer::kAccepted);
  return Finished();
}

}  // namespace

MessageStep ReceiveUploadAnswer(ReceiveSession& session, bool accepted) {
  AppGlobals& app = session.app;
  if (accepted) {
    Report(app, kWorkerLock, "Remote host allowed SPPFT request");
  } else {
    app.conversation << StreamClear << "Remote host has denied file transfer request"
                     << "\n"
                     << StreamFlush;
    Report(app, kWorkerLock, "Remote host denied SPPFT request");
  }
  app.transferWaitState = accepted ? 1 : 0;
  // An answer that no worker waits for any more (its request was cancelled) is dropped: no
  // transfer connection exists to tell.
  app.transferHandoff.Deliver(accepted ? TransferAnswer::kAccepted : TransferAnswer::kRefused);
  return Finished();
}

MessageStep ReceiveUploadRequest(ReceiveSession& session) {
  AppGlobals& app = session.app;
  app.conversation << StreamClear << session.peerName << " submitted a file transfer request"
                   << "\n"
                   << StreamFlush;
  vqString report;
  report << session.peerName << " sent SPPFT request";
  Report(app, kWorkerLock, report.c_str());

  if (app.transferActive.load()) return RefuseWhileTransferring(session);
  if (!app.allowUploads.load()) return RefuseUploadsDisabled(session);
  return AcceptUpload(session);
}
