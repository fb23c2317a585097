// The chatroom's own control messages: the server's welcome at the end of the log-on, and the
// statistics request the statistics dialog sends during a chatroom session (the receive thread
// reads the reply).
#pragma once

class AppGlobals;
class PeerSession;
class vqSocket;
class vqString;

// Reads the server's welcome ('W') or busy answer ('B') on `peer`'s connection, each read waiting
// the peer's time-out: a sealed control header, then its sealed text. The header's sender name,
// control characters shown as '?', becomes AppGlobals::roomServerName. `*text` is emptied first.
// Returns 1 with the welcome's text in `*text` (as text to show, shown_text.h); 0 with the busy
// answer's text; -1 on failure, after the report: "Error receiving SPPCR WM" (the frame, a
// header that does not open, the body), "Bad SPPCR encryption key" / "Wrong SPPCR encryption
// key" (sealed under another key: verifier / tag), "Error receiving SPPCR WM" with "Received bad
// SPPCR CT HDR" and "SPPCR EC " + the check's result, magic and version (not a header), "Error
// receiving SPPCR WM bad CN sequence" (another letter, or no text), "Error receiving SPPCR WM bad
// WM decrypt" (the text does not open).
// Thread: the one that owns the connection (the chatroom client's).
int ReadWelcomeMessage(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                       vqString* text);

// Asks the chatroom server for its statistics: reports "Sending SPPCR stats request" and sends an
// 's' header (value 0, the own screen name, which is the chatroom user name during a chatroom
// session) on `peer`'s connection under its send lock. The receive thread takes the reply.
// Returns 1 sent; 0 the header could not be sealed ("Cannot request SPPCR stats", "Error
// encrypting SPPCR STAT HDR"); -1 the send failed ("Error requesting SPPCR stats"). On 0 and -1
// AppGlobals::roomStatsPending is cleared: no reply will come to wait for.
// Any thread (the statistics dialog's is the GUI thread, lock flag 0, with a socket of its own that
// borrows the chat peer's handle).
int SendStatsRequest(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer);
