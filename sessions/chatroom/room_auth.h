// The chatroom log-on's authentication: the connecting side of the authentication exchange
// (sessions/control/cscr.h) run with the chatroom's own texts, user name, key and waits.
//
// Thread safety: the chatroom client's thread, which owns the connection.
#pragma once

#include "sessions/control/cscr.h"

class AppGlobals;
class PeerSession;
class vqSocket;

// The report texts of the chatroom log-on, in the order of the exchange's steps.
extern const CscrConnectTexts kRoomConnectTexts;

// The options of AuthenticateToChatRoom: the start frame on `socket`'s own handle, every later
// frame on `peer`'s handle (the same connection); the peer's time-out (seconds, 0 µs) before each
// read; socket failures behind the peer's prefix; AppGlobals::roomUserName as the user name. The
// password certificate's key is the chatroom password, opened from AppGlobals::roomPassword just
// before the certificate is made ("Error decrypting stored user password" and the cipher code's
// text when it does not open: nothing is sent, the result is 0). After the final 'W' the password
// is sealed anew with a fresh salt into AppGlobals::roomPassword ("Error storing encrypted
// password" and the cipher code's text when it cannot be: the result is 0, the old blob stays).
// Every plain copy of the password is wiped on every path.
CscrConnectOptions RoomConnectOptions(AppGlobals& app, const vqSocket& socket,
                                      const PeerSession& peer, const CscrSources& sources = {});

// Runs the exchange with RoomConnectOptions.
// Returns 1 authenticated (AppGlobals::roomPassword holds a fresh blob); 0 failed; -1 the server
// refused the user name or password ('B'). Every failure is reported; the connection stays open.
int AuthenticateToChatRoom(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                           const CscrSources& sources = {});
