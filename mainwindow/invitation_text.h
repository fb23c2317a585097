// The text of a chat invitation: what a partner needs to join the chat line this program hosts.
#pragma once

#include <cstdint>

#include "support/text/vq_string.h"

class AppGlobals;

// The session facts an invitation names, copied from the state at once.
struct InvitationFacts {
  vqString screenName;
  vqString userIpAddress;      // the address the user set; empty: the detected ones
  vqString sessionServerText;  // the detected address lines, each ending in "\n"
  vqString sessionKey;         // marked secret
  int chatPort = 0;
};

// Copies the facts under the state's text lock. Any thread.
InvitationFacts InvitationFactsOf(const AppGlobals& app);

// The invitation at `now` (seconds since 1970): the date, a blank line, two lines naming the
// screen name's chat line, a blank line, the address lines (only the user's address when one is
// set), the port, the key in clear text, and a blank line. The text is marked secret (it holds
// the key).
vqString InvitationText(const InvitationFacts& facts, int64_t now);
