// What the chat panel sends on the live session: a chat line and a typing notice, and the chatroom
// statistics request of the statistics dialog.
//
// The windows hand them to the session's sender (QueueChatText, QueueTypingNotice,
// QueueStatsRequest; sessions/chat/session_sender.h), which sends them in order from a worker, so
// the GUI thread never waits on the connection. The sender sends each with SendChatText and
// SendTypingNotice: each message whole under the chat peer's send lock (the receive thread answers
// on the same connection). The window adds the echo of a sent line and the "not connected"
// message box.
//
// Failures are reported (the caller's lock flag) and the chat line's also shown in the
// conversation, except on a worker that is being cancelled. A failed seal changes nothing else; a
// message that failed on the wire ends the session when the sender sent it (session_sender.h,
// invariant 3).
//
// Thread safety: any thread (the queueing calls: the GUI thread in the program).
#pragma once

#include <cstdint>
#include <memory>

#include "sessions/control/control_message.h"
#include "support/text/vq_string.h"

class AppGlobals;
class ChatLineTicket;
class vqSocket;

enum class ChatSendResult {
  kSent,           // the whole line went out
  kQueued,         // handed to the session's sender (QueueChatText): its ticket tells the rest
  kNothingToSend,  // empty, or only a line feed: nothing was sent
  kNotConnected,   // no live session: nothing was sent
  kFailed,         // refused, or sealing or sending failed: reported, and shown in the conversation
};

// The chat line a panel's whole input `input` makes: the input less one line feed at its end.
// Empty when nothing is left (nothing to send). Any thread (a pure function).
vqString ChatLineToSend(const vqString& input);

// Sends ChatLineToSend(text) as a chat line ('S' with the sealed text behind it) on `socket` (its
// send wait bounds each wait for the partner; the second form makes a socket of its own).
// With kSent, `*sent` (when given) is the text as it went out. Failures:
//   a line longer than kMaxBodyPlain bytes, which the partner could not take: nothing is sent,
//   "Error sending text message" in the conversation, the report "Error sending SPPC text message"
//   with "Text message longer than 1048576 bytes";
//   the text or its header could not be sealed: "Error encrypting text message" in the
//   conversation, the report "Error encrypting SPPC text message" (or "... message HDR") with the
//   cipher's error name;
//   it did not go out whole: "Error sending text message", the report "Error sending SPPC text
//   message".
// `failedStep`, when given, is set to the step of a sealing or sending failure (kNone otherwise).
ChatSendResult SendChatText(AppGlobals& app, int lockFlag, vqSocket& socket, const vqString& text,
                            vqString* sent = nullptr, ControlSendStep* failedStep = nullptr);
ChatSendResult SendChatText(AppGlobals& app, int lockFlag, const vqString& text,
                            vqString* sent = nullptr);

// Hands ChatLineToSend(text) to the session's sender. The refusals that need no sealing come at
// once, as SendChatText gives them (kNothingToSend, kNotConnected, the over-long line's kFailed);
// a sender that takes no more messages (none runs, or kSendQueueLimit wait) gives kFailed with
// "Error sending text message" and the report "Error sending SPPC text message" with "The
// session takes no more messages now". kQueued sets `*ticket` (the line and its outcome); the
// sender reports its own failures. REQUIRES: app.sessions exists.
ChatSendResult QueueChatText(AppGlobals& app, int lockFlag, const vqString& text,
                             std::shared_ptr<ChatLineTicket>* ticket);

// The value of a typing notice whose sender does not show its keys.
inline constexpr uint32_t kHiddenKey = 0xFFFFFFFF;

enum class TypingNoticeResult {
  kSent,
  kQueued,   // handed to the session's sender (QueueTypingNotice)
  kNotSent,  // no live session, a chatroom session (which takes no notices), or a full queue
  kFailed,   // reported (see below)
};

// Tells the partner that a key was typed: a 'T' header whose value is `keyCode` while
// AppGlobals::allowViewableKey is set, else 0xFFFFFFFF, on `socket` (or one of its own).
// Failures: the header could not be sealed ("Error encrypting status message" in the
// conversation, the report "Error encrypting SPPC TYP status HDR" with the cipher's error name),
// or it did not go out (the report "Error sending SPPC TYP status message"). `failedStep` as
// SendChatText's.
TypingNoticeResult SendTypingNotice(AppGlobals& app, int lockFlag, vqSocket& socket, int keyCode,
                                    ControlSendStep* failedStep = nullptr);
TypingNoticeResult SendTypingNotice(AppGlobals& app, int lockFlag, int keyCode);

// Hands a typing notice to the session's sender: kQueued, or kNotSent (no session, a chatroom
// session, or a sender that takes no more: a notice only tells that a key was pressed, and is
// dropped without a word). REQUIRES: app.sessions exists.
TypingNoticeResult QueueTypingNotice(AppGlobals& app, int keyCode);

// Hands the chatroom statistics request to the session's sender (SendStatsRequest there). True
// when it was queued; false otherwise, with AppGlobals::roomStatsPending cleared (no reply will
// come). REQUIRES: app.sessions exists.
bool QueueStatsRequest(AppGlobals& app);
