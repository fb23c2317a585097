// The check of what the user entered in the chatroom connection dialog, apart from the dialog so
// that it runs without a display.
#pragma once

#include "support/text/vq_string.h"

// What the dialog connects with once the check has passed.
struct ChatRoomEntries {
  vqString userName;
  vqString password;  // marked secret: wiped when it goes
  vqString host;
  int port = 0;
};

// Trims ASCII white space from both ends of each field and checks them in this order: a user name,
// a password, a password of 8 to 128 bytes (it becomes the session key), an Internet address, a
// port of kLowestRoomPort to kHighestRoomPort (the number the text begins with: an optional sign
// and the leading digits, 0 when there are none). Returns null with the trimmed values in *entries,
// or the message that refuses the first field that fails, with *entries emptied (the password
// wiped). The fields are not changed. Any thread.
const char* CheckChatRoomEntries(const vqString& userName, const vqString& password,
                                 const vqString& host, const vqString& port,
                                 ChatRoomEntries* entries);
