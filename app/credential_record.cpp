#include "app/credential_record.h"

#include <cstring>
#include <span>
#include <utility>

#include "support/text/little_endian.h"
#include "support/text/wipe_on_exit.h"

namespace {

constexpr uint32_t kLengthSize = 4;

uint32_t ReadLength(const uint8_t* at) {
  return DecodeLittleEndian32(std::span<const uint8_t, kLengthSize>(at, kLengthSize));
}

void WriteLength(uint8_t* at, uint32_t length) {
  EncodeLittleEndian32(length, std::span<uint8_t, kLengthSize>(at, kLengthSize));
}

// A copy of `length` bytes as a text; false when memory runs out. An empty field gives an empty
// text (Assign would read a zero length as "up to the terminator").
bool TakeText(const uint8_t* from, uint32_t length, vqString* text) {
  if (length == 0) return true;
  return text->Assign(reinterpret_cast<const char*>(from), length) != 0;
}

}  // namespace

bool BuildCredentialRecord(const vqString& userName, const vqString& password,
                           vqByteBuffer* record) {
  const uint64_t total = 2 * kLengthSize + uint64_t{userName.Length()} + password.Length();
  if (total > UINT32_MAX) return false;
  vqByteBuffer fresh;
  uint8_t* at = fresh.Allocate(static_cast<uint32_t>(total));
  if (at == nullptr) return false;
  WriteLength(at, userName.Length());
  std::memcpy(at + kLengthSize, userName.c_str(), userName.Length());
  at += kLengthSize + userName.Length();
  WriteLength(at, password.Length());
  std::memcpy(at + kLengthSize, password.c_str(), password.Length());
  WipeBlock(*record);
  *record = std::move(fresh);
  return true;
}

bool ParseCredentialRecord(const uint8_t* data, uint32_t length, vqString* userName,
                           vqString* password) {
  if (data == nullptr || length < kLengthSize) return false;
  const uint32_t n1 = ReadLength(data);
  if (n1 > kCredentialFieldMax || length - kLengthSize < n1 + kLengthSize) return false;
  const uint8_t* second = data + kLengthSize + n1;
  const uint32_t n2 = ReadLength(second);
  if (n2 > kCredentialFieldMax || length != 2 * kLengthSize + n1 + n2) return false;

  // Taken into locals first, so that a failure leaves both outputs whole.
  vqString name;
  vqString secret;
  WipeOnExit wipeName(&name);
  WipeOnExit wipeSecret(&secret);
  if (!TakeText(data + kLengthSize, n1, &name) ||
      !TakeText(second + kLengthSize, n2, &secret)) {
    return false;
  }
  userName->Reset(true);
  password->Reset(true);
  *userName = std::move(name);
  *password = std::move(secret);
  return true;
}
