// What the receive thread of the live session does with one control message: ReceiveOneMessage
// reads and checks its header, then calls one of the others by its command letter.
//
// Every name a partner chose reaches the conversation, the status bar and the reports through
// PrintableName. Bodies are read with the cap kMaxSealedBody and unsealed with kMaxBodyPlain; a
// body that does not arrive whole leaves the stream out of step, so it ends the session.
// A step that fails because the worker is being cancelled shows nothing more and ends the run.
//
// Thread safety: the receive thread only (the one reader of the session's connection).
#pragma once

#include "sessions/control/control_header.h"
#include "support/text/vq_string.h"

class AppGlobals;
class PeerSession;
class SessionObjects;
class vqSocket;

// What Run does after a message.
enum class MessageStep {
  kNext,    // go on with the next message
  kEnded,   // the session ended as it should: Run returns 0
  kFailed,  // the session broke: Run returns -1
};

// The session as the receive thread holds it from its start.
struct ReceiveSession {
  AppGlobals& app;
  vqSocket& socket;   // the thread's socket; the connection is the chat peer's handle
  PeerSession& peer;  // AppGlobals::chatPeer
  bool roomMode;      // chatroom session (AppGlobals::chatRoomMode at the start)
  vqString label;     // the partner: the chatroom server's name or the peer's screen name
  const char* word;   // the protocol word of the reports: "SPPCR" or "SPPC"
  vqString peerName;  // the sender name of the current header, printable
  SessionObjects* objects = nullptr;  // where the transfer threads of a request start
};

// Reads the next message of the session, checks its header and hands it on by its letter below:
// one step of the receive thread's loop (receive_thread.cpp). A frame of length 0 is reported and
// skipped, a header sealed under another key shown and skipped; a connection that fails or a
// header that cannot be opened or accepted ends the session (kFailed).
MessageStep ReceiveOneMessage(ReceiveSession& session);

// 'S' (chat text) and 'a' (administrator message, `admin` set).
MessageStep ReceiveText(ReceiveSession& session, const ControlHeader& header, bool admin);
// 'T': the partner is typing; its key goes to the status window's echo line.
MessageStep ReceiveTyping(ReceiveSession& session, const ControlHeader& header);
// 'B': the host's line is busy; the session ends.
MessageStep ReceiveBusy(ReceiveSession& session);
// 'D': the partner signed off; the connection is closed at once and the session ends.
MessageStep ReceiveSignOff(ReceiveSession& session);
// 's': the chatroom's statistics reply, kept in AppGlobals::roomStatsText.
MessageStep ReceiveRoomStats(ReceiveSession& session, const ControlHeader& header);
// 'U': the partner asks to send us files (upload_answers.cpp).
MessageStep ReceiveUploadRequest(ReceiveSession& session);
// 'u' and 'n': the partner's answer to our request, handed to the waiting transfer worker.
MessageStep ReceiveUploadAnswer(ReceiveSession& session, bool accepted);
// Any letter the session does not take: reported, skipped.
MessageStep ReportBadCommand(ReceiveSession& session, char letter);

// ---- Output helpers of the receive thread ----
// `text` in field 0 of the status bar (while there are windows).
void ShowStatusBar(AppGlobals& app, const vqString& text);
// The activity sound, when AppGlobals::enableAudio is set.
void PlayActivitySound(AppGlobals& app);
