// Sealed credential strings: a password kept in memory only in sealed form, opened just when it is
// needed (the chatroom password in AppGlobals::roomPassword).
//
// A blob is a mode-3 sealed record laid out without its mode byte:
//
//   offset  size  field
//   0       16    salt
//   16      66    derived key material (AES key, HMAC key, verifier)
//   82      2     password verifier
//   84      10    tag over the ciphertext
//   94      n     ciphertext of the string's n bytes, sealed under the string itself
//
// The key material travels with the ciphertext, so a blob opens without any password: the form
// keeps the text out of plain sight in memory, it does not protect it. Treat a blob as a secret.
//
// Both functions are free of shared state: any thread may call them on its own arguments.
#pragma once

#include <cstdint>

#include "support/crypto/cipher_error.h"
#include "support/crypto/random_pool.h"
#include "support/text/byte_buffer.h"
#include "support/text/vq_string.h"

// Bytes of a blob besides the ciphertext.
inline constexpr uint32_t kSealedStringOverhead = 94;

// Seals the bytes of *text, which must be 8 to 128 bytes long, with a salt drawn from `entropy`.
// Returns kOk: *blob holds the 94 + n bytes of the blob (its old block wiped first).
// kPasswordTooShort, kPasswordTooLong (checked before anything is copied), kNoMemory: *blob is left
// as it was. On every path *text is wiped and left empty.
[[nodiscard]] vqCipherError SealString(vqString* text, vqByteBuffer* blob,
                                       vqEntropySource entropy = EntropyCallback);

// Opens the `length` bytes at `blob`. *text is wiped and emptied first.
// Returns kOk: *text holds the string. kBufferTooShort (shorter than 94 + 8 bytes, or null),
// kTagMismatch (the verifier or the tag does not match the key material, or the opened string does
// not derive that key material from the salt: a changed byte anywhere is refused), kNoMemory:
// *text is left empty. The blob is never changed; every plain copy made on the way is wiped.
[[nodiscard]] vqCipherError OpenSealedString(vqString* text, const uint8_t* blob, uint32_t length);
