// ControlHeader: the 271-byte header of every session message ("CT HDR"). It is sealed as these
// bytes exactly, so the struct is its wire image:
//
//   offset  size  field
//   0       4     magic, 65278 (0xFEFE)
//   4       4     version, 1001
//   8       255   sender's screen name, NUL-terminated within the field (at most 254 bytes)
//   263     4     command: the letter in the low byte, the other bytes 0
//   267     4     value: by command (length of the sealed body that follows, a key code, or 0)
//
// All integers are little-endian. Bytes of the name field after the NUL carry no meaning: a fresh
// header has random bytes in the first eight name positions and zeros after them.
//
// Thread safety: a plain value; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sessions/control/wire_limits.h"
#include "support/crypto/random_pool.h"
#include "support/text/little_endian.h"

// Results of ControlHeader::Validate; the first failing test decides, in this order.
enum ControlHeaderCheck : int {
  kHeaderValid = 1,
  kHeaderBadMagic = 0,
  kHeaderBadVersion = -1,
  kHeaderNameUnterminated = -2,
  kHeaderBadCommand = -3,
};

struct ControlHeader {
  vqUInt32 magic;
  vqUInt32 version;
  uint8_t name[kControlNameFieldSize];
  vqUInt32 command;
  vqUInt32 value;

  // Magic and version set, command and value 0, an empty name: the first name bytes come from
  // `entropy` (at most kControlNameEntropyBytes of them), the first is then set to 0 and every
  // byte after the eighth is 0.
  void Clear(vqEntropySource entropy = EntropyCallback);

  // Clear, then `senderName` (null counts as empty; cut at kControlNameMaxLength bytes) with its
  // NUL, `letter` as an unsigned byte in the command's low byte, and `commandValue`. Returns the
  // header.
  ControlHeader& Build(const char* senderName, char letter, uint32_t commandValue,
                       vqEntropySource entropy = EntropyCallback);

  static constexpr uint32_t Size() { return kControlHeaderSize; }

  // kHeaderValid, or the first failing check: kHeaderBadMagic, kHeaderBadVersion,
  // kHeaderNameUnterminated (no NUL among the 255 name bytes), kHeaderBadCommand (the command's
  // low byte, read as a signed character, is none of kControlCommandLetters; a byte of 0x80 or
  // more never is).
  [[nodiscard]] int Validate() const;

  // The command letter (the command's low byte).
  char Letter() const { return static_cast<char>(command.Get() & 0xFF); }
  // The sender's name: the bytes up to the NUL. REQUIRES: Validate passed the name check.
  const char* SenderName() const { return reinterpret_cast<const char*>(name); }
};

static_assert(sizeof(ControlHeader) == kControlHeaderSize && alignof(ControlHeader) == 1,
              "ControlHeader must be its 271-byte wire image");
static_assert(offsetof(ControlHeader, magic) == 0 && offsetof(ControlHeader, version) == 4 &&
              offsetof(ControlHeader, name) == 8 && offsetof(ControlHeader, command) == 263 &&
              offsetof(ControlHeader, value) == 267);
