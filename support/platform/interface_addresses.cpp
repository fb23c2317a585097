// Interface addresses (see interface_addresses.h).
#include "support/platform/interface_addresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>

#include <algorithm>

// Walks the getifaddrs list once, tests each entry for a null address before reading its family,
// and frees the list after the last copy.
std::vector<Ipv4Octets> LocalInterfaceAddresses() {
  std::vector<Ipv4Octets> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
    if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0) continue;
    sockaddr_in address;
    memcpy(&address, item->ifa_addr, sizeof(address));
    Ipv4Octets octets;
    memcpy(octets.data(), &address.sin_addr.s_addr, octets.size());
    if (std::find(addresses.begin(), addresses.end(), octets) == addresses.end()) {
      addresses.push_back(octets);
    }
  }
  freeifaddrs(list);
  return addresses;
}
