// Keeping what the chatroom connection dialog accepted: the server and port (in the state and, when
// they changed, in the configuration file), the user name, the password as the session key and
// sealed as the chatroom password, the Remember choice (with the chatroom credential file written
// or removed), and the live session's server and start texts.
//
// Thread safety: GUI thread only (the configuration writer and the credential file).
#pragma once

class AppGlobals;
struct ChatRoomEntries;

// Stores `entries` as above, with `remember` the Remember check. The password is wiped from
// entries on every path. Returns false when the password could not be sealed: the box "Error
// storing encrypted password\n" has been shown, and the server, port, user name and session key
// are already stored, the rest is not. A configuration write that fails is reported by the
// writer and changes nothing else.
bool StoreChatRoomEntries(AppGlobals& app, ChatRoomEntries& entries, bool remember);
