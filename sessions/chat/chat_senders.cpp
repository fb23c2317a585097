#include "sessions/chat/chat_senders.h"

#include <cstdint>

#include "app/app_globals.h"
#include "app/report.h"
#include "sessions/chat/chat_output.h"
#include "sessions/control/control_message.h"
#include "sessions/control/session_socket.h"
#include "sessions/control/wire_limits.h"

namespace {

// The value of a typing notice whose sender does not show its keys.
constexpr uint32_t kHiddenKey = 0xFFFFFFFF;

}  // namespace

vqString ChatLineToSend(const vqString& input) {
  vqString line = input;
  if (line.Length() > 0 && line.c_str()[line.Length() - 1] == '\n') {
    line.Delete(line.Length() - 1, 1);
  }
  return line;
}

ChatSendResult SendChatText(AppGlobals& app, int lockFlag, const vqString& text, vqString* sent) {
  if (!app.connected.load()) return ChatSendResult::kNotConnected;
  const vqString line = ChatLineToSend(text);
  if (line.IsEmpty()) return ChatSendResult::kNothingToSend;
  // Sealing would refuse it too, but the partner could not take such a line in any case: it is
  // the sending that fails, and the user is told why.
  if (line.Length() > kMaxBodyPlain) {
    SayLine(app, "Error sending text message\n");
    vqString why;
    why << "Text message longer than " << kMaxBodyPlain << " bytes";
    Report(app, lockFlag, "Error sending SPPC text message", why.c_str());
    return ChatSendResult::kFailed;
  }

  // The socket only carries the calls: the bytes go out on the chat peer's connection.
  SessionSocket socket;
  ControlSendFailure failure;
  if (SendControlMessage(app, lockFlag, socket, app.chatPeer, "send text", 'S', 0,
                         reinterpret_cast<const uint8_t*>(line.c_str()), line.Length(),
                         &failure) == 1) {
    if (sent != nullptr) *sent = line;
    return ChatSendResult::kSent;
  }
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

TypingNoticeResult SendTypingNotice(AppGlobals& app, int lockFlag, int keyCode) {
  if (app.chatRoomMode.load() || !app.connected.load()) return TypingNoticeResult::kNotSent;
  const uint32_t value = app.allowViewableKey.load() ? static_cast<uint32_t>(keyCode) : kHiddenKey;
  SessionSocket socket;
  ControlSendFailure failure;
  if (SendControlMessage(app, lockFlag, socket, app.chatPeer, "SPPC TYP", 'T', value, nullptr, 0,
                         &failure) == 1) {
    return TypingNoticeResult::kSent;
  }
  if (failure.step == ControlSendStep::kSend) {
    Report(app, lockFlag, "Error sending SPPC TYP status message");
  } else {
    SayLine(app, "Error encrypting status message\n");
    Report(app, lockFlag, "Error encrypting SPPC TYP status HDR", CipherErrorName(failure.cipher));
  }
  return TypingNoticeResult::kFailed;
}
