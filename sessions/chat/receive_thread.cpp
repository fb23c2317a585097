// The receive loop of the live session: one control message after another from the chat peer's
// connection, each checked and handed on by its command letter (receive_messages.h).
//
// The wait for the next frame is the idle limit (AppGlobals::waits.receiveIdleMs, two hours); a
// body's wait is the peer's time-out. Key mismatches on single messages are shown and skipped;
// anything that leaves the stream out of step, or a header that cannot be read or accepted, ends
// the session. A stop wakes every wait: the worker then returns without a word, and its OnCancel
// ends the session on the stopper.
#include "app/app_globals.h"
#include "app/printable_name.h"
#include "app/report.h"
#include "app/window_services.h"
#include "sessions/chat/chat_threads.h"
#include "sessions/chat/receive_messages.h"
#include "sessions/chat/session_end.h"
#include "sessions/chat/session_sender.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "sessions/control/session_objects.h"
#include "support/files/time_stamp.h"
#include "support/threads/cancellation.h"

namespace {

// How long the session's last message (the disconnect request) may wait for a partner that takes
// nothing when the session is stopped from outside: the stopper may be the GUI thread.
constexpr int kStopSendWaitMs = 200;

// The start of the session in the conversation and the reports, and the first (empty) line of
// the partner's keystroke echo in the status window.
void AnnounceStart(ReceiveSession& session) {
  AppGlobals& app = session.app;
  vqTimeStamp stamp;
  const vqString started(stamp.FormatLong(false, ReadClock(app.clockSource.load())));
  vqString report;
  if (app.hosting.load()) {
    const vqString own = app.CopyShared(app.screenName);
    app.conversation << StreamClear << own << " chat session started at: " << started << "\n"
                     << StreamFlush;
    report << own << " SPPC session started";
  } else {
    app.conversation << StreamClear << session.label << " chat session started at: " << started
                     << "\n"
                     << StreamFlush;
    report << session.label << " " << session.word << " session started";
  }
  Report(app, kWorkerLock, report.c_str());
  WindowServices* windows = app.Windows();
  if (windows != nullptr) windows->AppendStatusWindowLine(" ", 1, 1);
}

// A header that cannot be unsealed for another reason than the key, or that is not a header.
MessageStep EndOnBadHeader(ReceiveSession& session, const char* what) {
  AppGlobals& app = session.app;
  app.conversation << StreamClear << "Fatal session error communicating with " << session.label
                   << "\n"
                   << "Ending chat session"
                   << "\n\n"
                   << StreamFlush;
  vqString report;
  report << session.label << what << session.word << " CT HDR";
  Report(app, kWorkerLock, report.c_str());
  return MessageStep::kFailed;
}

// A header sealed under another key than ours: shown, and the message is skipped.
MessageStep SkipForeignKey(ReceiveSession& session, const char* what) {
  AppGlobals& app = session.app;
  app.conversation << StreamClear << session.label << what << "\n\n" << StreamFlush;
  vqString report;
  report << session.label << what;
  Report(app, kWorkerLock, report.c_str());
  return MessageStep::kNext;
}

MessageStep Dispatch(ReceiveSession& session, const ControlHeader& header) {
  const char letter = header.Letter();
  switch (letter) {
    case 'B': return ReceiveBusy(session);
    case 'D': return ReceiveSignOff(session);
    case 'S': return ReceiveText(session, header, false);
    case 'T': return ReceiveTyping(session, header);
    case 'U': return ReceiveUploadRequest(session);
    case 'a': return ReceiveText(session, header, true);
    case 's': return ReceiveRoomStats(session, header);
    case 'u': return ReceiveUploadAnswer(session, true);
    case 'n': return ReceiveUploadAnswer(session, false);
    default: return ReportBadCommand(session, letter);
  }
}

}  // namespace

MessageStep ReceiveOneMessage(ReceiveSession& session) {
  AppGlobals& app = session.app;
  vqByteBuffer frame;
  const int received = ReceiveFramedMessage(app, kWorkerLock, session.socket, session.peer,
                                            "SPPC TK", &frame, nullptr, 1);
  if (received == 0) return MessageStep::kNext;  // an empty frame, reported
  if (received < 0) {
    if (CurrentThreadCancelRequested()) return MessageStep::kEnded;
    // The sender shut the connection down and has said why.
    if (session.objects != nullptr && session.objects->sendThread.EndedTheSession()) {
      return MessageStep::kFailed;
    }
    app.conversation << StreamClear << session.label << " has disconnected"
                     << "\n"
                     << StreamFlush;
    vqString report;
    report << session.label << " has disconnected";
    Report(app, kWorkerLock, report.c_str());
    return MessageStep::kFailed;
  }

  ControlHeader header;
  header.Clear();
  vqCipherError code = vqCipherError::kOk;
  if (DecryptControlHeader(app, kWorkerLock, &header, &frame, &code) != 1) {
    if (code == vqCipherError::kWrongPassword) {
      return SkipForeignKey(session, " using bad encryption key");
    }
    if (code == vqCipherError::kTagMismatch) {
      return SkipForeignKey(session, " using wrong encryption key");
    }
    return EndOnBadHeader(session, " sent invalid ");
  }
  if (header.Validate() != kHeaderValid) return EndOnBadHeader(session, " sent bad ");

  session.peer.SetUserName(header.SenderName());
  session.peer.SetScreenName(header.SenderName());
  session.peerName = PrintableName(header.SenderName());
  if (!app.receiveThreadRunning.load()) return MessageStep::kEnded;
  return Dispatch(session, header);
}

int SppcTkThread::Run(vqThreadRecord*) {
  AppGlobals& app = app_;
  app.receiveThreadRunning = 1;
  // A stop of the last session may have shortened it.
  SetSendWait(kSocketDefaultSendWaitSeconds, 0);
  // What the windows send goes out through the session's own sender.
  if (objects_ != nullptr && !StartSessionSender(*objects_)) {
    Report(app, kWorkerLock, "Could not start the session's sender");
  }
  const bool roomMode = app.chatRoomMode.load() != 0;
  ReceiveSession session{
      app,
      *this,
      app.chatPeer,
      roomMode,
      PrintableName(roomMode ? app.CopyShared(app.roomServerName) : app.chatPeer.ScreenName()),
      roomMode ? "SPPCR" : "SPPC",
      vqString()};
  session.objects = objects_;
  AnnounceStart(session);

  while (app.receiveThreadRunning.load()) {
    switch (ReceiveOneMessage(session)) {
      case MessageStep::kNext: break;
      case MessageStep::kEnded: return 0;
      case MessageStep::kFailed: return -1;
    }
  }
  return 0;
}

void SppcTkThread::OnFinish(vqThreadRecord*) { EndSession(kWorkerLock); }

// On the stopper, after the worker has unwound: the stop is the windows' command, and the stopper
// may be the GUI thread, so the disconnect request waits only a moment for the partner.
void SppcTkThread::OnCancel(vqThreadRecord*) {
  SetSendWait(0, kStopSendWaitMs * 1000);
  EndSession(0);
}

void SppcTkThread::EndSession(int lockFlag) {
  // Nothing of the windows' goes out after this, and the send lock is free for the last message.
  if (objects_ != nullptr) StopSessionSender(*objects_);
  // Read once the sender has stopped, which may have cut a message short.
  if (objects_ != nullptr && objects_->sendThread.TornTheStream()) {
    // The partner took nothing, the connection failed, or the stop cut a message short: a
    // disconnect request would not get through, or would be read as the rest of that message.
    CloseChatSession(app_);
    return;
  }
  EndChatSession(app_, lockFlag, *this);
}
