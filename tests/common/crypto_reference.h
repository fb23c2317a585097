// Byte helpers and an independent reference of the sealed-data scheme, for every test that checks
// sealed bytes: hex, a fixed entropy source, and OpenSSL versions of PBKDF2, AES counter mode,
// HMAC-SHA1 and the whole seal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Hex digits to bytes (anything that is not a hex digit, such as spaces between groups, is
// skipped), and bytes to lower-case hex.
Bytes FromHex(std::string_view hex);
std::string ToHex(const uint8_t* data, size_t length);
inline std::string ToHex(const Bytes& data) { return ToHex(data.data(), data.size()); }
Bytes FromText(std::string_view text);

// An entropy source that always hands out the same bytes (7 x i + 1 at position i), so that two
// seals made with it share a salt.
int FixedEntropy(uint8_t* buffer, int length);

// OpenSSL reference pieces.
Bytes RefSha1(const Bytes& data);
Bytes RefHmacSha1(const Bytes& key, const Bytes& data);
Bytes RefPbkdf2(const Bytes& password, const Bytes& salt, int iterations, size_t length);
// AES-ECB of whole blocks under a 16-, 24- or 32-byte key.
Bytes RefAesEcb(const Bytes& key, const Bytes& blocks);
// The counter-mode keystream of `length` bytes (counter blocks 1, 2, ... as 8 little-endian bytes
// and 8 zero bytes) under `key`, made by OpenSSL's AES-ECB.
Bytes RefCtrKeystream(const Bytes& key, size_t length);

// The whole scheme, independently: derive with OpenSSL's PBKDF2 (1000 iterations), encipher with
// its AES-ECB over the counter blocks, tag with its HMAC-SHA1 cut to 10 bytes.
struct RefSealed {
  Bytes verifier;    // 2 bytes
  Bytes ciphertext;  // same length as the data
  Bytes tag;         // 10 bytes
};
RefSealed RefSeal(int mode, const Bytes& password, const Bytes& salt, const Bytes& data);
// Deciphers and checks; returns false when the verifier or tag does not match.
bool RefOpen(int mode, const Bytes& password, const Bytes& salt, const Bytes& verifier,
             const Bytes& ciphertext, const Bytes& tag, Bytes* data);
