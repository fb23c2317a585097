// Opens arbitrary bytes as a peer's sealed control header, two ways: (a) the input as the sealed
// block itself, (b) the input as the zlib stream inside a block that is sealed here under the
// fixed key, so that the expander and the header checks see arbitrary streams and not only
// blocks that fail the tag. Each way runs the capped unseal, the header unseal and Validate.
// Properties: no plain output past the cap, a refusal leaves the header as it was, and Validate
// answers only 1, 0, -1, -2 or -3.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_file.h"
#include "sessions/control/control_header.h"
#include "sessions/control/seal_core.h"
#include "support/crypto/sealed_buffer.h"

namespace {

constexpr char kKey[] = "correct horse";

int FixedSource(uint8_t* buffer, int length) {
  for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(7 * i + 1);
  return length;
}

const SealSettings& Settings() {
  static const SealSettings* settings = [] {
    auto* s = new SealSettings;
    s->key = kKey;
    s->entropy = FixedSource;
    return s;
  }();
  return *settings;
}

void CheckBlock(const uint8_t* data, size_t size) {
  vqByteBuffer buffer;
  if (buffer.Assign(data, static_cast<uint32_t>(size)) == 0) return;
  vqCipherError code;
  if (UnsealBlockWith(Settings(), &buffer, kMaxControlHeaderPlain, &code) == SealStatus::kOk) {
    FuzzCheck(buffer.Length() <= kMaxControlHeaderPlain);
  }

  if (buffer.Assign(data, static_cast<uint32_t>(size)) == 0) return;
  ControlHeader header;
  std::memset(static_cast<void*>(&header), 0xA5, sizeof header);
  ControlHeader before = header;
  const SealStatus status = DecryptControlHeaderWith(Settings(), &header, &buffer, &code);
  if (status != SealStatus::kOk) {
    FuzzCheck(std::memcmp(&header, &before, sizeof header) == 0);
    return;
  }
  const int check = header.Validate();
  FuzzCheck(check >= kHeaderBadCommand && check <= kHeaderValid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  CheckBlock(data, size);

  // The input as the stream inside a block sealed under the key.
  std::vector<uint8_t> block(size + 64);
  if (size > 0) std::memcpy(block.data(), data, size);
  uint32_t length = static_cast<uint32_t>(size);
  const vqCipherError sealed =
      EncryptBuffer(block.data(), static_cast<uint32_t>(block.size()), &length,
                    reinterpret_cast<const uint8_t*>(kKey), sizeof kKey - 1, 1, FixedSource);
  FuzzCheck(sealed == vqCipherError::kOk);
  CheckBlock(block.data(), length);
  return 0;
}
