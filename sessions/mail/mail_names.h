// The names an invitation mail's dialogue is built from: the addresses in angle brackets, the name
// this side gives in HELO or EHLO, and the server's reply as the lines shown to the user.
//
// Thread safety: no shared state; any thread.
#pragma once

#include <vector>

#include "support/text/vq_string.h"

// `address` in angle brackets: "<" in front unless it begins with one, ">" appended unless it
// ends with one ("a@x" -> "<a@x>", "<a@x" -> "<a@x>", "" -> "<>").
vqString BracketAddress(const vqString& address);

// A dotted IPv4 address as an address literal ("1.2.3.4" -> "[1.2.3.4]"); any other text as it is.
// Servers refuse a bare address where a domain is expected.
vqString AddressLiteral(const vqString& name);

// The name given in HELO (`authenticated` false) or EHLO (true):
// 1. authenticated only: `userIpAddress`, else `publicAddress`, when set (as AddressLiteral);
// 2. the mail server's name less everything up to and including its first "." ("mail.x.test" ->
//    "x.test"; a name without a dot stays whole);
// 3. the literal of `localAddress` (the connection's own dotted address) when the server is given
//    as a dotted address (which has no domain to cut) or the cut leaves nothing; the cut when
//    `localAddress` is empty.
vqString MailGreetingName(bool authenticated, const vqString& userIpAddress,
                          const vqString& publicAddress, const vqString& mailServer,
                          const vqString& localAddress);

// The lines of a server reply as shown and reported: split at each line end, a CR before it
// dropped, every other control byte shown as '?' (a server's text must not forge lines of the
// log); no empty lines.
std::vector<vqString> ReplyLines(const char* reply);
