// The password cipher context: a password and a salt give, by PBKDF2-HMAC-SHA1 with 1000
// iterations, an AES key, an HMAC-SHA1 key and a 2-byte password verifier; data is then enciphered
// with AES in counter mode and the ciphertext authenticated with HMAC-SHA1, cut to a 10-byte tag.
//
// Derived bytes D (2K + 2 of them, K the key length): AES key D[0..K-1], HMAC key D[K..2K-1],
// verifier D[2K], D[2K+1]. The counter block is the block number as 8 little-endian bytes followed
// by 8 zero bytes; the first keystream block is that of block number 1.
//
// Calling order for one message: CipherInit (or CipherInitKeyOut, CipherInitFromKey), then any
// number of CipherEncrypt calls (or CipherDecrypt calls) over consecutive pieces, then CipherFinish
// once. A context serves one direction and one message, and one thread at a time. It holds keys:
// wipe it (WipeSecret) when done.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/crypto/aes.h"
#include "support/crypto/cipher_error.h"
#include "support/crypto/hmac_sha1.h"

constexpr size_t kMinPasswordLength = 8;
constexpr size_t kMaxPasswordLength = 128;
constexpr int kCipherIterations = 1000;
constexpr size_t kVerifierLength = 2;
constexpr size_t kTagLength = 10;
constexpr size_t kMaxSaltLength = 16;
constexpr size_t kMaxDerivedLength = 66;  // 2K + 2 for mode 3

// Key length (16, 24, 32), salt length (8, 12, 16) and derived length (34, 50, 66) of mode 1..3.
constexpr size_t CipherKeyLength(int mode) { return 8 * static_cast<size_t>(mode) + 8; }
constexpr size_t CipherSaltLength(int mode) { return 4 * static_cast<size_t>(mode) + 4; }
constexpr size_t CipherDerivedLength(int mode) { return 2 * CipherKeyLength(mode) + 2; }
constexpr bool CipherModeValid(int mode) { return mode >= 1 && mode <= 3; }

// kOk for a password of kMinPasswordLength to kMaxPasswordLength bytes, else the code that says
// which bound it missed.
constexpr vqCipherError CheckPasswordLength(size_t length) {
  if (length < kMinPasswordLength) return vqCipherError::kPasswordTooShort;
  if (length > kMaxPasswordLength) return vqCipherError::kPasswordTooLong;
  return vqCipherError::kOk;
}

struct CipherContext {
  uint8_t counter[kAesBlockSize];
  uint8_t keystream[kAesBlockSize];
  vqAesSchedule aes;
  vqHmacSha1State hmac;
  uint32_t position;         // bytes of `keystream` used, 0..16
  uint32_t passwordLength;
  int32_t mode;
};

// Results of CipherInit and CipherInitFromKey (their own codes, outside vqCipherError).
enum class vqCipherInitResult : int {
  kOk = 0,
  kPasswordTooLong = -100,
  kBadMode = -101,
};

// Derives the keys from `password` (at most 128 bytes; no lower bound here) and the salt of
// CipherSaltLength(mode) bytes, writes the 2-byte verifier to `verifier` and prepares `context`.
// Returns kOk; kPasswordTooLong or kBadMode (mode outside 1..3) with nothing written.
[[nodiscard]] vqCipherInitResult CipherInit(int mode, const uint8_t* password,
                                            size_t passwordLength, const uint8_t* salt,
                                            uint8_t verifier[kVerifierLength],
                                            CipherContext* context);

// As CipherInit, and also copies the CipherDerivedLength(mode) derived bytes to `derived` (room
// for kMaxDerivedLength bytes; the bytes after the derived ones are left as they were). Returns
// kOk; kPasswordTooLong or kBadMode with nothing written.
[[nodiscard]] vqCipherError CipherInitKeyOut(int mode, const uint8_t* password,
                                             size_t passwordLength, const uint8_t* salt,
                                             uint8_t verifier[kVerifierLength],
                                             CipherContext* context,
                                             uint8_t derived[kMaxDerivedLength]);

// Prepares `context` from derived bytes the caller kept (CipherDerivedLength(mode) of them), with
// no password and no derivation; writes their verifier. Returns kOk; kBadMode with nothing written.
[[nodiscard]] vqCipherInitResult CipherInitFromKey(int mode, uint8_t verifier[kVerifierLength],
                                                   CipherContext* context,
                                                   const uint8_t* derived);

// Enciphers `length` bytes in place (counter mode), then hashes the ciphertext into the tag.
void CipherEncrypt(uint8_t* data, size_t length, CipherContext* context);

// Hashes the ciphertext into the tag, then deciphers `length` bytes in place.
void CipherDecrypt(uint8_t* data, size_t length, CipherContext* context);

// Writes the 10-byte tag (the first 10 bytes of HMAC-SHA1 over every ciphertext byte) and returns
// 10. The context's HMAC state is wiped; the context serves no further message.
int CipherFinish(uint8_t tag[kTagLength], CipherContext* context);
