// The IPv4 addresses of this machine's own network interfaces.
//
// Thread safety: any thread (getifaddrs gives each caller its own list).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// One IPv4 address, bytes in network order.
using Ipv4Octets = std::array<uint8_t, 4>;

// The IPv4 addresses of the interfaces that are up and are not loopback interfaces, in the order
// the system lists them, each once. Empty when the system cannot list them.
std::vector<Ipv4Octets> LocalInterfaceAddresses();
