#include "support/files/ip_address.h"

#include <cstring>

vqIpAddress& vqIpAddress::operator=(const vqIpAddress& other) {
  if (this != &other) std::memcpy(octets_, other.octets_, sizeof octets_);
  return *this;
}

bool vqIpAddress::Parse(const char* text) {
  if (text == nullptr) return false;
  uint8_t parsed[4] = {0, 0, 0, 0};
  unsigned part = 0;    // index of the part being read
  unsigned value = 0;   // its value so far; kept below 256, so no digit run can overflow it
  for (unsigned i = 0; i < kIpAddressMaxText && text[i] != '\0'; ++i) {
    const char c = text[i];
    if (c == '.') {
      if (part == 3) return false;  // a fifth part
      parsed[part++] = static_cast<uint8_t>(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  parsed[part] = static_cast<uint8_t>(value);
  std::memcpy(octets_, parsed, sizeof octets_);
  return true;
}
