// Opens arbitrary bytes as a sealed buffer (the form of every block a peer sends) and as the
// fields of a sealed record: no input may crash, read out of bounds, or come out changed on a
// refusal.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/crypto/sealed_buffer.h"
#include "support/crypto/sealed_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static const uint8_t kPassword[] = "fuzzing password";
  std::vector<uint8_t> buffer(data, data + size);
  uint32_t length = static_cast<uint32_t>(size);
  vqCipherError e = DecryptBuffer(buffer.data(), &length, kPassword, sizeof kPassword - 1);
  if (e == vqCipherError::kOk) {
    if (length > size) std::abort();
    // Nothing of the opened block may linger past the data.
    for (size_t i = length; i < size; ++i) {
      if (buffer[i] != 0) std::abort();
    }
  } else if (length != size || (size > 0 && std::memcmp(buffer.data(), data, size) != 0)) {
    std::abort();
  }

  // The same bytes cut into a record's fields: mode, then salt, key material, verifier and tag
  // lengths from the next bytes, the rest as ciphertext.
  if (size < 5) return 0;
  vqSealedRecord record;
  record.mode = data[0];
  size_t at = 5;
  vqByteBuffer* fields[] = {&record.salt, &record.keyMaterial, &record.verifier, &record.tag};
  for (int i = 0; i < 4; ++i) {
    size_t want = data[1 + i] % 80;
    if (want > size - at) want = size - at;
    if (fields[i]->Assign(data + at, static_cast<uint32_t>(want)) == 0) return 0;
    at += want;
  }
  if (record.ciphertext.Assign(data + at, static_cast<uint32_t>(size - at)) == 0) return 0;
  std::vector<uint8_t> before(data + at, data + size);
  if (OpenSealedRecord(&record) != vqCipherError::kOk) {
    if (record.ciphertext.Length() != before.size() ||
        (!before.empty() && std::memcmp(record.ciphertext.Data(), before.data(), before.size()))) {
      std::abort();
    }
  }
  return 0;
}
