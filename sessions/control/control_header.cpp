/*
 * Builds and checks headers in place on their wire bytes. Build runs Clear for the constants and
 * name noise, then lays name, letter and value over it; Validate stops at the first failing test.
 */
#include "sessions/control/control_header.h"

#include <cstring>

void ControlHeader::Clear(vqEntropySource entropy) {
  magic = kControlHeaderMagic;
  version = kControlHeaderVersion;
  command = 0u;
  value = 0u;
  std::memset(name, 0, sizeof name);
  uint8_t noise[kControlNameEntropyBytes] = {};
  // A null source or a count of 0 or less leaves the name all zeros.
  int count = entropy != nullptr ? entropy(noise, static_cast<int>(sizeof noise)) : 0;
  if (count > static_cast<int>(sizeof noise)) count = static_cast<int>(sizeof noise);
  if (count > 0) std::memcpy(name, noise, static_cast<size_t>(count));
  name[0] = 0;
}

ControlHeader& ControlHeader::Build(const char* senderName, char letter, uint32_t commandValue,
                                    vqEntropySource entropy) {
  magic = 0u;
  version = 0u;
  command = 0u;
  value = 0u;
  Clear(entropy);
  const size_t length = senderName != nullptr ? strnlen(senderName, kControlNameMaxLength) : 0;
  if (length > 0) std::memcpy(name, senderName, length);
  // Ends the name ahead of leftover noise: for "Bob", byte 3 is the NUL and bytes 4 to 7 may stay
  // random.
  name[length] = 0;
  // Without the unsigned step, a letter of 0x80 or more could sign-extend into the upper three
  // bytes.
  command = static_cast<uint32_t>(static_cast<unsigned char>(letter));
  value = commandValue;
  return *this;
}

int ControlHeader::Validate() const {
  if (magic != kControlHeaderMagic) return kHeaderBadMagic;
  if (version != kControlHeaderVersion) return kHeaderBadVersion;
  if (std::memchr(name, 0, sizeof name) == nullptr) return kHeaderNameUnterminated;
  const signed char letter = static_cast<signed char>(command.Get() & 0xFF);
  // A byte of 0x80 or more reads as negative and matches no letter; 0 would match the list's
  // terminator, so it is refused apart.
  if (letter <= 0 || std::strchr(kControlCommandLetters, letter) == nullptr) {
    return kHeaderBadCommand;
  }
  return kHeaderValid;
}
