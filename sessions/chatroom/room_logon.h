// The chatroom log-on's steps around the authentication: the first frame, the server's banner
// packet and its UP record (layouts in sessions/control/FORMAT.md, constants in room_wire.h).
//
// Each step works on `peer`'s connection through `socket`'s block layer, waits the peer's time-out
// before each read, reports its failure with the caller's lock flag and leaves the connection
// open (the caller closes it). Every length the server announces is checked before a byte of it
// is read. A worker that is being cancelled fails without a report.
//
// Thread safety: the thread that owns the connection (the chatroom client's).
#pragma once

class AppGlobals;
class PeerSession;
class vqSocket;
struct SppcrUpRecord;

// Sends the log-on frame: a header alone of kind 'N','V'. Returns 1; -1 when it did not go out
// ("Error sending control SPPCR HDR" with the socket's error text).
int SendRoomLogon(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer);

// Reports "Reading SPPCR warning banner" and reads the banner packet into AppGlobals::roomPacket;
// shows its text, when it has one, in the conversation (carriage returns removed, a line end
// before and after it). Returns 1 when the server's authentication mode is the one this client
// supports; -1 after the report: "Error receiving SPPCR banner HDR" / "Error receiving SPPCR
// banner" (socket failures), nothing for a packet that is not exactly 1500 bytes long (none of it
// is read), "SPPCR banner is corrupt" (its text holds no NUL; nothing is shown), "Auth mode not
// supported by this client".
int ReadRoomBanner(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer);

// Reports "Reading SPPCR UP", clears `*record` and reads the server's UP record into it.
// Returns 1 with a valid record; -1 after the report: "Error receiving SPPCR UP" (socket
// failures; an announced length outside 8..1781, for which nothing is read and nothing more is
// said when it is 0), "Server closed connection" (a control frame 'L' in its place), "Received bad
// SPPCR UP" (its signature or second field is wrong).
int ReadUpRecord(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                 SppcrUpRecord* record);
