// The rules of hosting a chat line: when Host is refused, and what the host tells about itself
// (the line naming the host, the addresses a partner may reach it on). Plain functions, so that
// every rule is checked without a network or a window.
//
// Thread safety: any thread (results are the caller's own).
#pragma once

#include <vector>

#include "support/platform/interface_addresses.h"
#include "support/text/vq_string.h"

// The refusal of Host while a session runs ("You are currently hosting a chat session\n" or
// "You are currently connected to a chat server\n"), or null when Host may go on.
const char* HostRefusal(int hosting, int connected);

enum class AddressKind {
  kPrivate,    // 10/8, 172.16/12, 192.168/16
  kPublic,     // every other address a partner may reach
  kNotListed,  // loopback (127/8) and link-local (169.254/16): no partner reaches them
};

AddressKind ClassifyAddress(const Ipv4Octets& address);

struct HostAddresses {
  // "Private Address: " or "Public Internet Address: " and the dotted address, one per address,
  // without a line end, in the order they are listed.
  std::vector<vqString> lines;
  // Every line followed by "\n": the address list of the invitation and the statistics.
  vqString listText;
  // The last private and the last public address listed; empty when there was none.
  vqString privateAddress;
  vqString publicAddress;
};

// Lists the host's looked-up addresses in their order, then those interface addresses not yet
// listed; addresses that are not listed (loopback, link-local) are skipped.
HostAddresses ListHostAddresses(const std::vector<Ipv4Octets>& lookedUp,
                                const std::vector<Ipv4Octets>& interfaces);

struct OpeningHostLine {
  vqString conversation;  // "Opening chat server on host " ... "\n"
  vqString report;        // "Opening SPPC server on host " ...
};

// The line naming the host: the host name, then "." and the domain name when there is one that
// differs from the host name.
OpeningHostLine DescribeOpeningHost(const vqString& hostName, const vqString& domainName);
