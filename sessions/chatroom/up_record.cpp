/*
 * Writes and reads the fields through byte-wise little-endian helpers, since those at 219 and 223
 * fall on unaligned offsets.
 */
#include "sessions/chatroom/up_record.h"

#include <cstring>
#include <span>

#include "support/text/little_endian.h"

namespace {

constexpr uint32_t kFirstMinusOneAt = 219;  // two i32 that a cleared record holds as -1
constexpr uint32_t kSecondMinusOneAt = 223;

void Put32(uint8_t* at, uint32_t value) {
  EncodeLittleEndian32(value, std::span<uint8_t, 4>(at, 4));
}

uint32_t Get32(const uint8_t* at) {
  return DecodeLittleEndian32(std::span<const uint8_t, 4>(at, 4));
}

}  // namespace

void SppcrUpRecord::Clear() {
  // The zero fill covers the whole record, so it has to come before the four values written over
  // it.
  std::memset(bytes, 0, sizeof bytes);
  Put32(bytes, kUpRecordSignature);
  Put32(bytes + 4, kUpRecordVersion);
  Put32(bytes + kFirstMinusOneAt, 0xFFFFFFFFu);
  Put32(bytes + kSecondMinusOneAt, 0xFFFFFFFFu);
}

bool SppcrUpRecord::IsValid() const {
  return Get32(bytes) == kUpRecordSignature && Get32(bytes + 4) == kUpRecordVersion;
}
