/*
 * Turns panel input into chat lines, typing notices and statistics requests, which are either sent
 * at once on the chat peer's connection or put in the session's send queue. Direct and queued chat
 * lines pass the same checks first, so both paths refuse a line in the same words. A direct send
 * hands back the step that failed, then stays silent if its own thread is being stopped.
 */
#include "sessions/chat/chat_senders.h"

#include <cstdint>
#include <utility>

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/chat/session_sender.h"
#include "sessions/control/control_message.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/session_socket.h"
#include "sessions/control/wire_limits.h"
#include "support/threads/cancellation.h"

namespace {


void SetStep(ControlSendStep* out, ControlSendStep step) {
  if (out != nullptr) *out = step;
}

// The checks of a chat line that need no sealing: kSent with the line to send in `*line`, else
// the refusal (the over-long line said and reported).
ChatSendResult CheckChatLine(AppGlobals& app, int lockFlag, const vqString& text, vqString* line) {
  // Tested before the text, so empty input without a session gives kNotConnected. The session can
  // still end after this test; the send or the queue then has to fail.
  if (!app.connected.load()) return ChatSendResult::kNotConnected;
  *line = ChatLineToSend(text);
  if (line->IsEmpty()) return ChatSendResult::kNothingToSend;
  // Sealing would refuse it too, but the partner could not take such a line in any case: it is
  // the sending that fails, and the user is told why.
  if (line->Length() > kMaxBodyPlain) {
    // The limit counts the line after its line feed is gone: exactly kMaxBodyPlain bytes still
    // pass, and so does that many plus a final line feed.
    SayLine(app, "Error sending text message\n");
    vqString why;
    why << "Text message longer than " << kMaxBodyPlain << " bytes";
    Report(app, lockFlag, "Error sending SPPC text message", why.c_str());
    return ChatSendResult::kFailed;
  }
  // Here kSent means only that the checks passed; nothing has gone out yet.
  return ChatSendResult::kSent;
}

}  // namespace

vqString ChatLineToSend(const vqString& input) {
  vqString line = input;
  // Only one line feed goes: "hi\n" becomes "hi", while "hi\n\n" keeps one and is sent as "hi\n".
  // The length test comes first because an empty line has no last character to look at.
  if (line.Length() > 0 && line.c_str()[line.Length() - 1] == '\n') {
    line.Delete(line.Length() - 1, 1);
  }
  return line;
}

ChatSendResult SendChatText(AppGlobals& app, int lockFlag, vqSocket& socket, const vqString& text,
                            vqString* sent, ControlSendStep* failedStep) {
  // Reset before the checks, so a refused line leaves kNone and not a step from an earlier call.
  SetStep(failedStep, ControlSendStep::kNone);
  vqString line;
  const ChatSendResult checked = CheckChatLine(app, lockFlag, text, &line);
  if (checked != ChatSendResult::kSent) return checked;

  // The socket only carries the calls: the bytes go out on the chat peer's connection.
  ControlSendFailure failure;
  if (SendControlMessage(app, lockFlag, socket, app.chatPeer, "send text", 'S', 0,
                         reinterpret_cast<const uint8_t*>(line.c_str()), line.Length(),
                         &failure) == 1) {
    // Written on success only; after any other result the caller's string is as it was.
    if (sent != nullptr) *sent = line;
    return ChatSendResult::kSent;
  }
  // Set ahead of the stop test, so a caller being stopped still learns which step failed.
  SetStep(failedStep, failure.step);
  // A sender that is being stopped goes away without a word: its stopper says what ended.
  if (CurrentThreadCancelRequested()) return ChatSendResult::kFailed;
  switch (failure.step) {
    case ControlSendStep::kSealBody:
    case ControlSendStep::kSealHeader:
      SayLine(app, "Error encrypting text message\n");
      Report(app, lockFlag,
             failure.step == ControlSendStep::kSealBody ? "Error encrypting SPPC text message"
                                                        : "Error encrypting SPPC text message HDR",
             CipherErrorName(failure.cipher));
      break;
    default:
      SayLine(app, "Error sending text message\n");
      Report(app, lockFlag, "Error sending SPPC text message");
      break;
  }
  return ChatSendResult::kFailed;
}

ChatSendResult SendChatText(AppGlobals& app, int lockFlag, const vqString& text, vqString* sent) {
  SessionSocket socket;
  return SendChatText(app, lockFlag, socket, text, sent);
}

ChatSendResult QueueChatText(AppGlobals& app, int lockFlag, const vqString& text,
                             std::shared_ptr<ChatLineTicket>* ticket) {
  vqString line;
  const ChatSendResult checked = CheckChatLine(app, lockFlag, text, &line);
  if (checked != ChatSendResult::kSent) return checked;
  // The queued message and the caller share this ticket, so it lives until both have let go of it,
  // whichever is first.
  auto queued = std::make_shared<ChatLineTicket>(line);
  SppcSendThread::Message message;
  message.kind = SppcSendThread::Kind::kChatLine;
  message.ticket = queued;
  // On a refusal the caller's `*ticket` is left untouched.
  if (!app.sessions->sendThread.Queue(std::move(message))) {
    SayLine(app, "Error sending text message\n");
    Report(app, lockFlag, "Error sending SPPC text message",
           "The session takes no more messages now");
    return ChatSendResult::kFailed;
  }
  *ticket = std::move(queued);
  return ChatSendResult::kQueued;
}

TypingNoticeResult SendTypingNotice(AppGlobals& app, int lockFlag, vqSocket& socket, int keyCode,
                                    ControlSendStep* failedStep) {
  SetStep(failedStep, ControlSendStep::kNone);
  if (app.chatRoomMode.load() || !app.connected.load()) return TypingNoticeResult::kNotSent;
  // The setting is read when the notice is sent, since QueueTypingNotice queues the bare key code.
  // Key code 65 goes out as 65 if viewing is allowed, else as 0xFFFFFFFF.
  const uint32_t value = app.allowViewableKey.load() ? static_cast<uint32_t>(keyCode) : kHiddenKey;
  ControlSendFailure failure;
  if (SendControlMessage(app, lockFlag, socket, app.chatPeer, "SPPC TYP", 'T', value, nullptr, 0,
                         &failure) == 1) {
    return TypingNoticeResult::kSent;
  }
  SetStep(failedStep, failure.step);
  if (CurrentThreadCancelRequested()) return TypingNoticeResult::kFailed;
  // A notice lost on the wire is only reported; a sealing failure is also said in the
  // conversation.
  if (failure.step == ControlSendStep::kSend) {
    Report(app, lockFlag, "Error sending SPPC TYP status message");
  } else {
    SayLine(app, "Error encrypting status message\n");
    Report(app, lockFlag, "Error encrypting SPPC TYP status HDR", CipherErrorName(failure.cipher));
  }
  return TypingNoticeResult::kFailed;
}

TypingNoticeResult SendTypingNotice(AppGlobals& app, int lockFlag, int keyCode) {
  SessionSocket socket;
  return SendTypingNotice(app, lockFlag, socket, keyCode);
}

TypingNoticeResult QueueTypingNotice(AppGlobals& app, int keyCode) {
  // Keeps pointless notices out of the queue. SendTypingNotice tests the same again, as either
  // flag may change while the notice waits.
  if (app.chatRoomMode.load() || !app.connected.load()) return TypingNoticeResult::kNotSent;
  SppcSendThread::Message message;
  message.kind = SppcSendThread::Kind::kTypingNotice;
  message.keyCode = keyCode;
  return app.sessions->sendThread.Queue(std::move(message)) ? TypingNoticeResult::kQueued
                                                            : TypingNoticeResult::kNotSent;
}

bool QueueStatsRequest(AppGlobals& app) {
  SppcSendThread::Message message;
  message.kind = SppcSendThread::Kind::kStatsRequest;
  // No test of the connection here: the queue alone decides. Once it accepts, the pending flag
  // stays as the caller left it.
  if (app.sessions->sendThread.Queue(std::move(message))) return true;
  app.roomStatsPending = 0;
  return false;
}
