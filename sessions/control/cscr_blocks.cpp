/*
 * Turns sealed records into the fixed byte layout that travels and back, and makes the random and
 * counter bytes both sides fill their blocks with. Writing and reading a certificate or
 * authentication block share one helper each for the common head and differ in where the
 * ciphertext lies and how its length is known. Received bytes are copied into a record here but
 * not opened; callers pass the record to OpenSealedRecord. Password certificates have no block
 * layout and are opened in their own buffer.
 */
#include "sessions/control/cscr_blocks.h"

#include <cstring>

#include "sessions/control/cscr_secrets.h"
#include "support/crypto/cipher_context.h"
#include "support/crypto/sealed_buffer.h"
#include "support/platform/wipe_secret.h"
#include "support/text/little_endian.h"

namespace {

// Salt, key material, verifier and tag, in that order from offset 2.
void WriteRecordHead(uint8_t* block, const vqSealedRecord& record) {
  // The fields adjoin without gaps: 2 + 16 = 18, 18 + 66 = 84, 84 + 2 = 86 and 86 + 10 = 96, where
  // an authentication block puts its name length.
  std::memcpy(block + kCscrSaltOffset, record.salt.Data(), kCscrSaltLength);
  std::memcpy(block + kCscrKeyOffset, record.keyMaterial.Data(), kKeyMaterialLength);
  std::memcpy(block + kCscrVerifierOffset, record.verifier.Data(), kVerifierLength);
  std::memcpy(block + kCscrTagOffset, record.tag.Data(), kTagLength);
}

bool ReadRecord(const uint8_t* block, const uint8_t* ciphertext, uint32_t length,
                vqSealedRecord* record) {
  record->Wipe();
  // The mode is set here, not read: the blocks carry no record mode, and byte 1 means something
  // else.
  record->mode = kCscrRecordMode;
  if (record->salt.Assign(block + kCscrSaltOffset, kCscrSaltLength) == 0 ||
      record->keyMaterial.Assign(block + kCscrKeyOffset, kKeyMaterialLength) == 0 ||
      record->verifier.Assign(block + kCscrVerifierOffset, kVerifierLength) == 0 ||
      record->tag.Assign(block + kCscrTagOffset, kTagLength) == 0 ||
      record->ciphertext.Assign(ciphertext, length) == 0) {
    // A copy that fails midway leaves no half-filled record behind.
    record->Wipe();
    return false;
  }
  return true;
}

}  // namespace

void CscrCertBlock::Write(const vqSealedRecord& record) {
  WriteRecordHead(Data(), record);
  std::memcpy(Data() + kCscrCertCipherOffset, record.ciphertext.Data(), kCscrCertPlainSize);
}

bool CscrCertBlock::Read(vqSealedRecord* record) const {
  return ReadRecord(Data(), Data() + kCscrCertCipherOffset, kCscrCertPlainSize, record);
}

void CscrAuthBlock::Write(const vqSealedRecord& record) {
  WriteRecordHead(Data(), record);
  const uint32_t length = record.ciphertext.Length();
  EncodeLittleEndian32(length, std::span<uint8_t, 4>(Data() + kCscrNameLengthOffset, 4));
  if (length > 0) std::memcpy(Data() + kCscrNameOffset, record.ciphertext.Data(), length);
}

uint32_t CscrAuthBlock::NameLength() const {
  return DecodeLittleEndian32(std::span<const uint8_t, 4>(Data() + kCscrNameLengthOffset, 4));
}

bool CscrAuthBlock::Read(vqSealedRecord* record) const {
  return ReadRecord(Data(), Data() + kCscrNameOffset, NameLength(), record);
}

void FillRandom(uint8_t* buffer, size_t length, vqEntropySource entropy) {
  if (buffer == nullptr || length == 0) return;
  FetchRandom(entropy, buffer, length);
}

bool NewRandomBlock(WipedBytes* block, vqEntropySource entropy) {
  if (!block->Allocate(kCscrRandomBlockSize)) return false;
  FillRandom(block->Data(), block->Size(), entropy);
  return true;
}

void PutCounterReading(uint8_t* out, vqEntropySource counter) {
  std::memset(out, 0, kCscrCounterLength);
  counter(out, static_cast<int>(kCscrCounterLength));
}

vqCipherError OpenPcert(uint8_t* buffer, uint32_t* length, const vqString& key) {
  // A leading zero byte is refused before DecryptBuffer sees the buffer. The length is tested
  // first, so an empty buffer is not read here.
  if (*length > 0 && buffer[0] == 0) return vqCipherError::kBadMode;
  return DecryptBuffer(buffer, length, KeyBytes(key), key.Length());
}
