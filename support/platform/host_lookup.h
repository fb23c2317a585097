// IPv4 name lookups: a name to its addresses, an address to its name, and this machine's name.
//
// A lookup may take as long as the resolver likes (seconds, when a name server is away) and cannot
// be interrupted inside the C library. When the caller gives a wake-up descriptor, the lookup
// therefore runs on a short-lived helper thread while the caller waits on both; a caller whose
// wake-up descriptor fires returns at once and the helper finishes, and cleans up, on its own.
//
// Thread safety: getaddrinfo and getnameinfo are thread-safe; results are copied into the
// caller's own record. Any thread may call any function.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kHostNameSize = 256;  // a host name with its terminator
inline constexpr int kHostMaxAddresses = 16;  // addresses kept from one lookup

// Our own copy of a lookup's result.
struct HostEntry {
  char name[kHostNameSize];                 // official (canonical) name, NUL-terminated
  int addressCount;                         // 0..kHostMaxAddresses
  uint8_t addresses[kHostMaxAddresses][4];  // IPv4 addresses, bytes in network order, no repeats
};

enum class HostLookupResult {
  kFound,
  kNotFound,   // unknown name or address, no name server, or a name too long to be a host name
  kCancelled,  // the wake-up descriptor fired first
};

// Looks up the IPv4 addresses and official name of `name`. Fills `*out` only when the result is
// kFound (a name longer than the record holds is cut). `wakeFd`: the caller's wake-up descriptor,
// or -1 to wait in the calling thread without one.
HostLookupResult LookupHostByName(const char* name, int wakeFd, HostEntry* out);

// Looks up the name of the IPv4 address `ip` (which must have one: a bare address is kNotFound).
// On kFound the record holds that name and `ip` as its only address. `wakeFd` as above.
HostLookupResult LookupHostByAddress(const uint8_t ip[4], int wakeFd, HostEntry* out);

// Copies this machine's host name, NUL-terminated, into `buffer` (`size` bytes, cut to fit).
// Returns false when the system cannot tell it or `size` is 0; the buffer then holds "" (when it
// has room). Any thread.
bool LocalHostName(char* buffer, size_t size);
