// The sealing core: a block of bytes is compressed into one zlib stream and then sealed in place
// under the session key (support/crypto/sealed_buffer.h); unsealing reverses both. A sealed block
// carries mode, salt, verifier, ciphertext and tag, and no length of the plain data.
//
// These forms take their key, mode, level and entropy source from a small record and report
// nothing, so tests and fuzz targets use them directly; the program calls the AppGlobals forms
// (sealing.h), which copy the record from its settings and report failures.
//
// Rules both sides keep:
// - Compression falls back to stored form when the compressed block is so small that a receiver
//   bounding expansion by 2 x sealed length + 140 could not expand it.
// - A block sealed in mode 0 (plain) is refused: a peer without the key must not be able to talk
//   to us in clear.
// - Expansion stops at a cap on the plain size (kMaxBodyPlain unless the caller knows less).
//
// Thread safety: free functions on the caller's buffers; any thread.
#pragma once

#include <cstdint>

#include "sessions/control/control_header.h"
#include "sessions/control/wiped_bytes.h"
#include "sessions/control/wire_limits.h"
#include "support/crypto/cipher_error.h"
#include "support/crypto/random_pool.h"
#include "support/text/byte_buffer.h"
#include "support/text/vq_string.h"

// What one seal or unseal works with. The key's bytes are wiped when the record goes.
struct SealSettings {
  SealSettings() = default;
  SealSettings(SealSettings&&) = default;
  SealSettings& operator=(SealSettings&&) = default;
  ~SealSettings() { key.Reset(true); }

  vqString key;    // the session key: its bytes are the password (8 to 128 of them)
  int mode = 1;    // 1, 2, 3: AES-128, -192, -256
  int level = 6;   // zlib level
  vqEntropySource entropy = EntropyCallback;  // feeds the salt
};

enum class SealStatus {
  kOk,
  kNoMemory,          // "System is out of memory"
  kCompressFailed,    // "BL CM failed"
  kCipherFailed,      // the cipher code's text
  kUnderflow,         // "Buffer underflow": a sealed block of kMinSealedBlock bytes or less
  kOverflow,          // "Buffer overflow": data above kMaxBodyPlain to seal, or a block too long
  kExpandFailed,      // "BL UC failed": the stream is broken, cut, trailed or expands past the cap
  kBadHeaderLength,   // "Invalid CM SPPC CT HDR": a header that unsealed to other than 271 bytes
};

// The report text of `status`; for kCipherFailed the text of `cipherCode`. Static.
const char* SealStatusText(SealStatus status, vqCipherError cipherCode);

// Seals data[0..length) into `out` (replacing its content). `*cipherCode` is kOk unless the
// cipher refused (kBadMode for a mode outside 1..3, the password codes for a key outside 8..128
// bytes). Returns kOk, kOverflow (length above kMaxBodyPlain), kNoMemory, kCompressFailed (the
// level is refused) or kCipherFailed. On failure `out` is left as it was.
[[nodiscard]] SealStatus SealBlockWith(const SealSettings& settings, const uint8_t* data,
                                       uint32_t length, vqByteBuffer* out,
                                       vqCipherError* cipherCode);

// A block compressed and not yet enciphered: SealBlockWith in two steps. Its sealed length is
// known before any key is derived, so a header that carries that length can be sealed and sent
// while the block itself is still being enciphered.
struct SealDraft {
  WipedBytes work;            // the compressed block, with room for its sealed form
  uint32_t compressed = 0;    // bytes of compressed block at the start of `work`
  uint32_t sealedLength = 0;  // what FinishSealWith will give
};

// The first step: checks the mode and the key, compresses data[0..length) into `draft`. Results
// as SealBlockWith; after kOk, FinishSealWith with the same settings fails only for memory.
[[nodiscard]] SealStatus DraftSealWith(const SealSettings& settings, const uint8_t* data,
                                       uint32_t length, SealDraft* draft,
                                       vqCipherError* cipherCode);

// The second step: enciphers the draft into `out` (left as it was on failure); the draft is
// spent either way.
[[nodiscard]] SealStatus FinishSealWith(const SealSettings& settings, SealDraft* draft,
                                        vqByteBuffer* out, vqCipherError* cipherCode);

// Unseals the sealed block in `buffer` in place: kOk with the plain bytes (at most `plainCap`)
// as its content. `*cipherCode` is kOk unless the cipher refused: kBadMode for a mode byte of 0
// (checked before anything is deciphered) or above 3, kWrongPassword (verifier: the peer holds
// another key), kTagMismatch (the block was altered or sealed under another key), kBufferTooShort.
// Failures: kUnderflow, kOverflow, kCipherFailed (the buffer is left as it was), kExpandFailed or
// kNoMemory (the deciphered bytes are wiped and the buffer is left empty).
[[nodiscard]] SealStatus UnsealBlockWith(const SealSettings& settings, vqByteBuffer* buffer,
                                         uint32_t plainCap, vqCipherError* cipherCode);

// Seals the header's 271 bytes into `out`; results as SealBlockWith.
[[nodiscard]] SealStatus EncryptControlHeaderWith(const SealSettings& settings,
                                                  const ControlHeader& header, vqByteBuffer* out,
                                                  vqCipherError* cipherCode);

// Unseals `buffer` (capped at 271 plain bytes; the buffer is replaced by the plain bytes) and
// copies exactly 271 of them into `*header`. Results as UnsealBlockWith, and kBadHeaderLength
// (cipher code kOk) for a shorter plain result. On any failure `*header` is left as it was.
[[nodiscard]] SealStatus DecryptControlHeaderWith(const SealSettings& settings,
                                                  ControlHeader* header, vqByteBuffer* buffer,
                                                  vqCipherError* cipherCode);
