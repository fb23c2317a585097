#include "sessions/chat/receive_messages.h"

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "app/sound.h"
#include "app/window_services.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chat/session_sender.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "support/text/shown_text.h"
#include "support/threads/cancellation.h"

namespace {

// Key codes of the typing notice with an echo of their own; 33-126 echo as themselves. Every
// other code (27, 127, the toolkit's special keys 300-395, ...) echoes nothing.
constexpr uint32_t kKeyBackspace = 8;
constexpr uint32_t kKeyTab = 9;
constexpr uint32_t kKeyReturn = 13;
constexpr uint32_t kKeySpace = 32;
constexpr uint32_t kFirstPrintableKey = 33;
constexpr uint32_t kLastPrintableKey = 126;

// A plain body as text to show: the partner's control characters as placeholders, its bad bytes
// as U+FFFD, every line with its end.
vqString TextOf(const vqByteBuffer& body) {
  return ShownText(body.Data(), body.Length(), ShownTextForm::kLines);
}

// The echo of one typed key in the status window, or "" for none.
vqString KeyEcho(uint32_t key) {
  vqString echo;
  if (key == kKeyBackspace || key == kKeyTab) {
    echo << static_cast<char>(key);
  } else if (key == kKeyReturn) {
    echo << "\n";
  } else if (key == kKeySpace || (key >= kFirstPrintableKey && key <= kLastPrintableKey)) {
    echo << static_cast<char>(key);
  }
  return echo;
}

// A body that did not arrive whole: the partner's stream can no longer be followed.
MessageStep EndOnLostBody(ReceiveSession& session) {
  AppGlobals& app = session.app;
  if (CurrentThreadCancelRequested()) return MessageStep::kEnded;
  vqString report;
  if (session.roomMode) {
    app.conversation << StreamClear << session.label
                     << " has closed this session.\nSigning off...\n"
                     << StreamFlush;
    report << session.label << " has closed this SPPCR session";
  } else {
    app.conversation << StreamClear << session.peerName
                     << " has closed this session.\nSigning off...\n"
                     << StreamFlush;
    report << session.peerName << " has closed this SPPC session";
  }
  Report(app, kWorkerLock, report.c_str());
  return MessageStep::kFailed;
}

// Receives the body the header announces into `body` and unseals it. 1 with the plain bytes;
// 0 when it did not arrive whole (or the announced length is 0 or above the cap); -1 when it
// arrived but cannot be unsealed (reported by UnsealBlock).
int ReceiveBody(ReceiveSession& session, const ControlHeader& header, const char* name,
                vqByteBuffer* body) {
  if (ReceiveRawData(session.app, kWorkerLock, session.socket, session.peer, name,
                     header.value.Get(), body) != 1) {
    return 0;
  }
  vqCipherError code;
  return UnsealBlock(session.app, kWorkerLock, body, &code) == 1 ? 1 : -1;
}

}  // namespace

MessageStep ReceiveText(ReceiveSession& session, const ControlHeader& header, bool admin) {
  AppGlobals& app = session.app;
  vqByteBuffer body;
  const int received =
      ReceiveBody(session, header, admin ? "read admin message" : "read text", &body);
  if (received == 0) return EndOnLostBody(session);
  if (received < 0) {
    const char* text = admin ? "Error reading admin message" : "Error reading text message";
    app.conversation << StreamClear << text << "\n" << StreamFlush;
    Report(app, kWorkerLock, text);
    return MessageStep::kNext;
  }

  if (admin) {
    app.conversation << StreamClear << TextOf(body) << "\n\n" << StreamFlush;
  } else {
    app.conversation.SetTextColour(app.CopyShared(app.remoteTextColour));
    app.conversation << StreamClear << session.peerName << " Says>\n"
                     << TextOf(body) << "\n\n"
                     << StreamFlush;
    app.conversation.SetTextColour(kBlack);
  }
  if (app.enableAudio.load()) {
    WindowServices* windows = app.Windows();
    if (windows != nullptr && windows->IsMinimised()) PlayActivitySound(app);
    if (CurrentThreadCancelRequested()) return MessageStep::kEnded;
  }
  vqString status;
  if (admin) {
    status << session.label << " sent admin message";
  } else {
    status << session.peerName << " sent text message";
  }
  ShowStatusBar(app, status);
  return MessageStep::kNext;
}

MessageStep ReceiveTyping(ReceiveSession& session, const ControlHeader& header) {
  AppGlobals& app = session.app;
  vqString status;
  status << session.peerName << " is typing a message";
  ShowStatusBar(app, status);
  const uint32_t key = header.value.Get();
  if (key == kHiddenKey) return MessageStep::kNext;
  // The keys build up on one status-window line, begun when the session started.
  const vqString echo = KeyEcho(key);
  WindowServices* windows = app.Windows();
  if (!echo.IsEmpty() && windows != nullptr) windows->AppendStatusWindowLine(echo.c_str(), 1, 0);
  return MessageStep::kNext;
}

MessageStep ReceiveBusy(ReceiveSession& session) {
  AppGlobals& app = session.app;
  app.conversation << StreamClear << session.peerName
                   << " chat line is currently busy.\nSigning off...\n"
                   << StreamFlush;
  vqString report;
  report << session.peerName << " SPPC line busy";
  Report(app, kWorkerLock, report.c_str());
  PlayActivitySound(app);
  return MessageStep::kEnded;
}

MessageStep ReceiveSignOff(ReceiveSession& session) {
  AppGlobals& app = session.app;
  app.conversation << StreamClear << session.label << " has signed off\n" << StreamFlush;
  vqString signedOff;
  signedOff << session.peerName << " has signed off";
  ReportPeer(app, kWorkerLock, &session.peer,
             session.roomMode ? "SPPCR DC HDR received" : "SPPC DC HDR received",
             signedOff.c_str());
  // Closed at once, so that the session's end sends nothing back to a partner that has gone; the
  // session's sender first, which must not send on (or hold) a closed connection.
  if (session.objects != nullptr) StopSessionSender(*session.objects);
  session.peer.CloseConnection();
  PlayActivitySound(app);
  return MessageStep::kEnded;
}

MessageStep ReceiveRoomStats(ReceiveSession& session, const ControlHeader& header) {
  AppGlobals& app = session.app;
  app.SetShared(app.roomStatsText, "");
  ReportJoined(app, kWorkerLock, "Reading SPPCR stats");
  MessageStep step = MessageStep::kNext;
  vqByteBuffer body;
  if (header.value.Get() == 0) {
    Report(app, kWorkerLock, "Error receiving SPPCR stats bad CN sequence");
  } else {
    const int received = ReceiveBody(session, header, "SPPCR STAT", &body);
    if (received == 0) {
      if (!CurrentThreadCancelRequested()) Report(app, kWorkerLock, "Error receiving SPPCR stats");
      step = EndOnLostBody(session);
    } else if (received < 0) {
      Report(app, kWorkerLock, "Error receiving SPPCR stats bad STAT decrypt");
    } else {
      app.SetShared(app.roomStatsText, TextOf(body));
    }
  }
  // The statistics dialog waits for this, whatever the reply was.
  app.roomStatsPending = 0;
  return step;
}

MessageStep ReportBadCommand(ReceiveSession& session, char letter) {
  vqString report;
  if (session.roomMode) {
    report << session.label << " sent bad SPPCR CM EC ";
  } else {
    report << session.peerName << " sent bad SPPC CM EC ";
  }
  report << static_cast<int>(static_cast<signed char>(letter));
  Report(session.app, kWorkerLock, report.c_str());
  return MessageStep::kNext;
}

void ShowStatusBar(AppGlobals& app, const vqString& text) {
  WindowServices* windows = app.Windows();
  if (windows != nullptr) windows->WriteStatusBar(text.c_str(), 1);
}

void PlayActivitySound(AppGlobals& app) {
  if (app.enableAudio.load()) PlayWaveFile(app, app.CopyShared(app.audioFile));
}
