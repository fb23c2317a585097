// The end of the live chat or chatroom session, and the stop of its receive thread.
//
// Invariants:
// 1. A session ends once per run of the receive thread: its OnFinish (in the worker, after Run) or
//    its OnCancel (on the stopper, after the worker unwound) runs EndChatSession, never both.
// 2. The session flags (connected, chatRoomMode, receiveThreadRunning, roomStatsPending) are
//    cleared only after the connection is closed and both of the chat peer's handles are -1: a
//    host that sees `connected` clear may fill AppGlobals::chatPeer for its next partner at once.
//
// Thread safety: EndChatSession and CloseChatSession are for the receive thread's hooks (or a
// test standing in for them): no other thread may receive on the chat peer's connection then.
// StopReceiveThread: any thread but the receive thread itself.
#pragma once

class AppGlobals;
class vqSocket;

// Ends the session: while the chat peer's connection is open, tells the partner with a disconnect
// request (SendDisconnectRequest on `socket`) and then closes it (CloseChatSession). When the
// request cannot be sealed the conversation shows "Error closing chat session" ("Error closing
// chatroom session" in chatroom mode) and the connection is closed without it: the partner sees
// the close. A request that cannot be sent is reported by SendDisconnectRequest; the connection
// is closed all the same. `lockFlag` goes to the reports (workers 1).
void EndChatSession(AppGlobals& app, int lockFlag, vqSocket& socket);

// Closes the chat peer's connection (once; both handles end -1), then empties
// AppGlobals::peerAddress and clears roomStatsPending, receiveThreadRunning, chatRoomMode and,
// last, connected. Nothing is sent.
void CloseChatSession(AppGlobals& app);

// Stops the receive thread of the live session without a question: clears receiveThreadRunning,
// stops the run (its OnCancel ends the session: the partner gets a 'D', the connection is
// closed), and reports the outcome: "SPPC TK thread stopped" (also for a run that had already
// ended), or "Error waiting for SPPC TK thread" / "Error stopping SPPC TK thread" for a run that
// would not stop, followed with `force` by "SPPC TK thread forced to stop". Nothing is reported
// when no run was held. Returns 1 with connected and chatRoomMode cleared; 0 when the run would
// not stop and `force` is 0 (the run and the flags stay as they are). The windows' stop adds the
// "Stopping SPPC TK thread" line and the question before it calls this.
int StopReceiveThread(AppGlobals& app, int force);
