// The pieces of the authentication exchange built independently of the program, from the byte
// layouts alone and OpenSSL (crypto_reference.h): frame headers, certificates and their blocks,
// sealed buffers. ScriptedPeer plays the exchange with them; tests read the program's bytes with
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tests/common/crypto_reference.h"

// A frame header as its 20 bytes: check word 0xFEFE, length, kind, value (little-endian).
struct RefFrame {
  uint32_t checkWord = 0xFEFE;
  uint32_t length = 0;
  uint32_t kind = 0;
  uint64_t value = 0;

  char Letter() const { return static_cast<char>((kind >> 8) & 0xFF); }
  Bytes Encode() const;
  static RefFrame Decode(const uint8_t bytes[20]);
};

inline constexpr uint32_t RefKind(char first, char second) {
  return static_cast<uint32_t>(static_cast<uint8_t>(first)) * 256u + static_cast<uint8_t>(second);
}
inline constexpr uint32_t kRefDataKind = RefKind('S', 'V');

// A sealed record of the exchange (mode 3): its fields as they travel.
struct RefCertificate {
  Bytes salt;         // 16
  Bytes keyMaterial;  // 66: AES key, HMAC key, verifier
  Bytes verifier;     // 2
  Bytes tag;          // 10
  Bytes ciphertext;
};

// Seals `plain` under `password` with `salt` (16 bytes).
RefCertificate RefSealCertificate(const Bytes& password, const Bytes& salt, const Bytes& plain);
// Opens a certificate with its own key material; nothing when the verifier or the tag is wrong.
std::optional<Bytes> RefOpenCertificate(const RefCertificate& certificate);

// The 1282-byte certificate block and the 770-byte authentication block, and back. `nameLength`
// overrides the n field of the authentication block.
Bytes RefCertBlock(const RefCertificate& certificate);
RefCertificate RefReadCertBlock(const Bytes& block);
Bytes RefAuthBlock(const RefCertificate& name, uint8_t mode, const Bytes& counter,
                   std::optional<uint32_t> nameLength = std::nullopt);
// The certificate of an authentication block, its ciphertext cut at min(n, what the block holds).
RefCertificate RefReadAuthBlock(const Bytes& block, uint32_t* nameLength);

// A sealed buffer of `data` under `key` in `mode` (1-3) with `salt` (4 x mode + 4 bytes); mode 0
// gives the plain form (0, then the data).
Bytes RefSealBuffer(const Bytes& data, const std::string& key, int mode, const Bytes& salt);
// Opens a sealed buffer of any mode (1-3; 0 plain); nothing when it does not open.
std::optional<Bytes> RefOpenBuffer(const Bytes& sealed, const std::string& key);

// The session certificate's plain bytes: address length, address, port, time, then `tail`
// (1012 - address length bytes).
Bytes RefSessionPlain(const std::string& address, uint32_t port, uint32_t time, const Bytes& tail);
uint32_t RefU32(const Bytes& bytes, size_t offset);
