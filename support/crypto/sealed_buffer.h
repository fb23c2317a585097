// The sealed buffer: one block of data sealed under a password, in place, in a self-describing
// layout that peers and stored files depend on byte for byte.
//
//   offset      size  field
//   0           1     mode: 0 = stored plain; 1, 2, 3 = AES-128, AES-192, AES-256
//   1           n     mode 0 only: the data as given (nothing follows)
//   1           S     modes 1..3: salt, S = 4 x mode + 4 (8, 12, 16) random bytes
//   1 + S       2     password verifier (the two derived bytes after the keys)
//   3 + S       n     ciphertext (AES counter mode, counter from 1)
//   3 + S + n   10    tag: first 10 bytes of HMAC-SHA1 over the ciphertext
//
// A sealed block is n + S + 13 bytes (n + 21, n + 25, n + 29); a mode-0 block n + 1. Passwords are
// 8 to 128 bytes. Mode 0 is accepted in both directions; whoever receives blocks from a peer
// decides whether a plain block is acceptable.
//
// Every function here is free of shared state: any thread may call it on its own buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/crypto/cipher_error.h"
#include "support/crypto/random_pool.h"

class vqByteBuffer;

// Length of the sealed form of `dataLength` bytes in `mode` (0..3); 0 when the mode is outside
// 0..3 or the length would not fit in 32 bits.
uint32_t SealedLength(uint32_t dataLength, int mode);

// Seals the *length bytes at the start of `buffer` in place. `capacity` is the room the buffer
// has; the sealed form must fit in it. The salt comes from a RandomPool fed by `entropy` (the
// system source unless a test injects its own).
// Returns:
//   kOk: *length bytes of data become the sealed block and *length its size; a length of 0 is
//        left as it is (nothing is sealed).
//   kBadMode (mode outside 0..3), kPasswordTooShort, kPasswordTooLong (modes 1..3 only),
//   kNoMemory (the sealed form exceeds `capacity` or 32 bits).
// On failure the buffer and *length are left as they were. Nothing is written past `capacity`.
[[nodiscard]] vqCipherError EncryptBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length,
                                          const uint8_t* password, size_t passwordLength,
                                          int8_t mode, vqEntropySource entropy = EntropyCallback);

// As above on a vqByteBuffer, which is grown when its block is too small (the old block is wiped
// before it is released). kNoMemory also when growing fails; the buffer is then left as it was.
[[nodiscard]] vqCipherError EncryptBuffer(vqByteBuffer* buffer, const uint8_t* password,
                                          size_t passwordLength, int8_t mode,
                                          vqEntropySource entropy = EntropyCallback);

// Opens the sealed block of *length bytes at `buffer` in place: the tag is checked before anything
// is deciphered.
// Returns:
//   kOk: the buffer starts with the data and *length is its size (a length of 0 stays 0; a mode-0
//        block loses its mode byte); the rest of the sealed block's bytes are zeroed.
//   kPasswordTooShort, kPasswordTooLong (checked first, for every mode), kBadMode (mode byte above
//   3), kBufferTooShort (cut before the end of the verifier, or, with the right password, before
//   the end of the tag), kWrongPassword (verifier differs), kTagMismatch (tag differs).
// On failure the buffer and *length are left as they were.
[[nodiscard]] vqCipherError DecryptBuffer(uint8_t* buffer, uint32_t* length,
                                          const uint8_t* password, size_t passwordLength);

// As above on a vqByteBuffer (its length follows the data; its block is kept).
[[nodiscard]] vqCipherError DecryptBuffer(vqByteBuffer* buffer, const uint8_t* password,
                                          size_t passwordLength);

// Plain forwarders to the raw-buffer functions, kept for the authentication exchange.
[[nodiscard]] vqCipherError EncryptBufferEntry(uint8_t* buffer, uint32_t capacity,
                                               uint32_t* length, const uint8_t* password,
                                               size_t passwordLength, int8_t mode);
[[nodiscard]] vqCipherError DecryptBufferEntry(uint8_t* buffer, uint32_t* length,
                                               const uint8_t* password, size_t passwordLength);
