// vqIpAddress: an IPv4 address as four octets, the first octet of the dotted text first, for
// telling what kind of address a text names. Its parse is the lenient one of the library: short
// forms ("10", "1.2"), empty parts and leading zeros are taken. Sockets never use it: they connect
// and bind through ParseDottedAddress (support/platform/socket_io.h), which takes exactly four
// parts.
// Thread safety: none; one object belongs to one thread at a time.
#pragma once

#include <cstdint>

// Parse reads at most this many characters of its text.
inline constexpr unsigned kIpAddressMaxText = 255;

class vqIpAddress {
 public:
  vqIpAddress() = default;
  vqIpAddress(const vqIpAddress& other) = default;
  // Copies the four octets (nothing on self-assignment).
  vqIpAddress& operator=(const vqIpAddress& other);

  // Parses a dotted text of up to four decimal parts, each below 256 (an empty part counts as 0,
  // missing trailing parts are 0: "10" gives 10.0.0.0, "1.2" gives 1.2.0.0, "010.1..3" gives
  // 10.1.0.3). Only digits and '.' are allowed; only the first 255 characters are read. Returns
  // true and stores the octets; false for a null text, another character, a part of 256 or more
  // (however many digits it has) or a fifth part, and the address is then left as it was.
  [[nodiscard]] bool Parse(const char* text);

  // Octet i (0 = first of the dotted text). REQUIRES: i < 4.
  uint8_t Octet(unsigned i) const { return octets_[i]; }

 private:
  uint8_t octets_[4] = {0, 0, 0, 0};
};
