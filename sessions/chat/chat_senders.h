// What the chat panel sends on the live session from the GUI thread: a chat line and a typing
// notice. Both go out on AppGlobals::chatPeer's connection through a short-lived socket of their
// own, each message whole under the peer's send lock (the receive thread answers on the same
// connection). The window adds the echo of a sent line and the "not connected" message box.
//
// Failures are reported (the caller's lock flag) and the chat line's also shown in the
// conversation; none of them changes the session: a broken connection is the receive thread's to
// notice.
//
// Thread safety: any thread (the GUI thread in the program).
#pragma once

#include "support/text/vq_string.h"

class AppGlobals;

enum class ChatSendResult {
  kSent,           // the whole line went out
  kNothingToSend,  // empty, or only a line feed: nothing was sent
  kNotConnected,   // no live session: nothing was sent
  kFailed,         // sealing or sending failed: reported, and shown in the conversation
};

// The chat line a panel's whole input `input` makes: the input less one line feed at its end.
// Empty when nothing is left (nothing to send). Any thread (a pure function).
vqString ChatLineToSend(const vqString& input);

// Sends ChatLineToSend(text) as a chat line ('S' with the sealed text behind it).
// With kSent, `*sent` (when given) is the text as it went out. Failures:
//   a line longer than kMaxBodyPlain bytes, which the partner could not take: nothing is sent,
//   "Error sending text message" in the conversation, the report "Error sending SPPC text message"
//   with "Text message longer than 1048576 bytes";
//   the text or its header could not be sealed: "Error encrypting text message" in the
//   conversation, the report "Error encrypting SPPC text message" (or "... message HDR") with the
//   cipher's error name;
//   it did not go out whole: "Error sending text message", the report "Error sending SPPC text
//   message".
ChatSendResult SendChatText(AppGlobals& app, int lockFlag, const vqString& text,
                            vqString* sent = nullptr);

enum class TypingNoticeResult {
  kSent,
  kNotSent,  // no live session, or a chatroom session (which takes no notices)
  kFailed,   // reported (see below)
};

// Tells the partner that a key was typed: a 'T' header whose value is `keyCode` while
// AppGlobals::allowViewableKey is set, else 0xFFFFFFFF. Failures: the header could not be sealed
// ("Error encrypting status message" in the conversation, the report "Error encrypting SPPC TYP
// status HDR" with the cipher's error name), or it did not go out (the report "Error sending SPPC
// TYP status message").
TypingNoticeResult SendTypingNotice(AppGlobals& app, int lockFlag, int keyCode);
