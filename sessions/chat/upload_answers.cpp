// The receive thread's answer to the partner's request to send us files ('U').
#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/chat/receive_messages.h"
#include "sessions/control/control_message.h"
#include "support/threads/cancellation.h"

namespace {

constexpr int kWorkerLock = 1;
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

}  // namespace

MessageStep ReceiveUploadRequest(ReceiveSession& session) {
  AppGlobals& app = session.app;
  app.conversation << StreamClear << session.peerName << " submitted a file transfer request"
                   << "\n"
                   << StreamFlush;
  vqString report;
  report << session.peerName << " sent SPPFT request";
  Report(app, kWorkerLock, report.c_str());

  if (app.transferActive.load()) return RefuseWhileTransferring(session);
  // This side cannot take files over yet: a request is refused as by a host with uploads
  // disabled, whatever AppGlobals::allowUploads says.
  return RefuseUploadsDisabled(session);
}
