// The blocks of the authentication exchange, as the plain byte records that travel (FORMAT.md),
// and the random bytes both sides make them with.
//
// Certificate block (kCscrCertBlockSize bytes) and authentication block (kCscrAuthBlockSize) share
// their head: byte 0 is 1, byte 1 is 0 in a certificate block and the authentication mode (3) in
// an authentication block, then a sealed record's fields from offset 2. A certificate block
// carries the 1024 ciphertext bytes at offset 258; an authentication block the length of the
// user-name ciphertext at 96 and the ciphertext at 100.
//
// Every block is zero-filled when made and wiped when it goes. Thread safety: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sessions/control/wiped_bytes.h"
#include "sessions/control/wire_limits.h"
#include "support/crypto/random_pool.h"
#include "support/crypto/sealed_record.h"

// Offsets of the shared head.
inline constexpr size_t kCscrModeOffset = 1;
inline constexpr size_t kCscrSaltOffset = 2;        // 16 bytes
inline constexpr size_t kCscrKeyOffset = 18;        // 66 bytes of derived key material
inline constexpr size_t kCscrVerifierOffset = 84;   // 2 bytes
inline constexpr size_t kCscrTagOffset = 86;        // 10 bytes
// Certificate block: the ciphertext of the 1024 plain bytes.
inline constexpr size_t kCscrCertCipherOffset = 258;
// Authentication block: n (u32), the user-name ciphertext, and the two fields that carry the
// counter reading.
inline constexpr size_t kCscrNameLengthOffset = 96;
inline constexpr size_t kCscrNameOffset = 100;
inline constexpr size_t kCscrSecondFieldOffset = 258;
inline constexpr size_t kCscrThirdFieldOffset = 514;
inline constexpr uint8_t kCscrAuthMode = 3;
// Every record of the exchange is sealed with 32-byte keys (mode 3, 16-byte salt).
inline constexpr int kCscrKeySize = 32;
inline constexpr uint8_t kCscrRecordMode = 3;
inline constexpr size_t kCscrSaltLength = 16;
// Bytes of a counter reading (PerformanceCounterEntropy).
inline constexpr size_t kCscrCounterLength = 8;

// A block of `Size` bytes, zero-filled at birth (byte 0 set to 1, byte 1 to `mode`) and wiped at
// death.
template <size_t Size>
class CscrBlock {
 public:
  explicit CscrBlock(uint8_t mode) {
    bytes_[0] = 1;
    bytes_[kCscrModeOffset] = mode;
  }
  ~CscrBlock() { WipeSecret(bytes_, Size); }
  CscrBlock(const CscrBlock&) = delete;
  CscrBlock& operator=(const CscrBlock&) = delete;

  uint8_t* Data() { return bytes_; }
  const uint8_t* Data() const { return bytes_; }
  static constexpr size_t kSize = Size;

 private:
  uint8_t bytes_[Size] = {};
};

class CscrCertBlock : public CscrBlock<kCscrCertBlockSize> {
 public:
  CscrCertBlock() : CscrBlock(0) {}
  // Writes the record's salt, key material, verifier and tag from offset 2 and its ciphertext at
  // offset 258. REQUIRES: a mode-3 record of kCscrCertPlainSize ciphertext bytes.
  void Write(const vqSealedRecord& record);
  // Reads a mode-3 record from offset 2 and the ciphertext from offset 258 (whatever the sender
  // used). False when memory runs out (the record is then wiped).
  bool Read(vqSealedRecord* record) const;
};

class CscrAuthBlock : public CscrBlock<kCscrAuthBlockSize> {
 public:
  CscrAuthBlock() : CscrBlock(kCscrAuthMode) {}
  // Writes the record's fields from offset 2, its ciphertext length at 96 and the ciphertext at
  // 100. REQUIRES: a mode-3 record of at most kCscrMaxNameLength ciphertext bytes.
  void Write(const vqSealedRecord& record);
  // The authentication mode (byte 1) and the ciphertext length n as they arrived.
  uint8_t Mode() const { return Data()[kCscrModeOffset]; }
  uint32_t NameLength() const;
  // Reads a mode-3 record from offset 2 with the n bytes at 100 as ciphertext.
  // REQUIRES: NameLength() <= kCscrMaxNameLength. False when memory runs out.
  bool Read(vqSealedRecord* record) const;
};

// Does nothing for a null buffer or a length of 0. Otherwise zeroes the buffer and fills it from a
// RandomPool fed by `entropy` (the system source: never a clock alone). Any thread.
void FillRandom(uint8_t* buffer, size_t length, vqEntropySource entropy = EntropyCallback);

// A new block of kCscrRandomBlockSize bytes, zeroed and filled as FillRandom does, in place of
// `block`'s old bytes. False when memory runs out (`block` then stays as it was). Any thread.
[[nodiscard]] bool NewRandomBlock(WipedBytes* block, vqEntropySource entropy = EntropyCallback);

// The first kCscrCounterLength bytes at `out` get a reading of `counter` (zero where it gives
// fewer). Any thread.
void PutCounterReading(uint8_t* out, vqEntropySource counter);
