// Shared pieces of the crypto tests: hex, random bytes, the two processor paths, and OpenSSL
// reference versions of the sealed-data scheme.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes FromHex(std::string_view hex);
std::string ToHex(const uint8_t* data, size_t length);
inline std::string ToHex(const Bytes& data) { return ToHex(data.data(), data.size()); }
Bytes FromText(std::string_view text);
Bytes RandomBytesFrom(std::mt19937& rng, size_t length);

// An entropy source that always hands out the same bytes, so that two seals made with it share a
// salt.
int FixedEntropy(uint8_t* buffer, int length);

enum class CryptoPath { kPortable, kInstructions };
std::string CryptoPathName(const testing::TestParamInfo<CryptoPath>& info);

// Runs each test once on the portable path and once on the processor's instructions (skipped
// where the processor has neither AES nor SHA instructions).
class CryptoPathTest : public testing::TestWithParam<CryptoPath> {
 protected:
  void SetUp() override;
  void TearDown() override;
};

#define INSTANTIATE_CRYPTO_PATHS(suite)                                                    \
  INSTANTIATE_TEST_SUITE_P(Paths, suite,                                                   \
                           testing::Values(CryptoPath::kPortable, CryptoPath::kInstructions), \
                           CryptoPathName)

// OpenSSL reference pieces.
Bytes RefSha1(const Bytes& data);
Bytes RefHmacSha1(const Bytes& key, const Bytes& data);
Bytes RefPbkdf2(const Bytes& password, const Bytes& salt, int iterations, size_t length);
// AES-ECB of whole blocks under a 16-, 24- or 32-byte key.
Bytes RefAesEcb(const Bytes& key, const Bytes& blocks);
// The counter-mode keystream of `length` bytes (counter blocks 1, 2, ... as 8 little-endian bytes
// and 8 zero bytes) under `key`, made by OpenSSL's AES-ECB.
Bytes RefCtrKeystream(const Bytes& key, size_t length);

// The whole scheme, independently: derive with OpenSSL's PBKDF2, encipher with its AES-ECB over
// the counter blocks, tag with its HMAC.
struct RefSealed {
  Bytes verifier;    // 2 bytes
  Bytes ciphertext;  // same length as the data
  Bytes tag;         // 10 bytes
};
RefSealed RefSeal(int mode, const Bytes& password, const Bytes& salt, const Bytes& data);
// Deciphers and checks; returns false when the verifier or tag does not match.
bool RefOpen(int mode, const Bytes& password, const Bytes& salt, const Bytes& verifier,
             const Bytes& ciphertext, const Bytes& tag, Bytes* data);
