/*
 * Converts the fixed header between its four fields and its 16 bytes, and judges the lengths a
 * file announces against its real length. The checks come in two stages because L is stored after
 * the sealed name: the decoder vets N first, and CheckEncryptedFileLength runs once L is known.
 */
#include "support/crypto/encrypted_file_format.h"

#include "support/text/little_endian.h"

namespace {

std::span<const uint8_t, 4> Word(std::span<const uint8_t, kEncryptedFileHeaderSize> in,
                                 size_t index) {
  // The index must be 0 to 3; index 3 covers bytes 12 to 15. first<4> restores the fixed size that
  // a run-time subspan loses.
  return in.subspan(4 * index).first<4>();
}

}  // namespace

void EncodeEncryptedFileHeader(const vqEncryptedFileHeader& header,
                               std::span<uint8_t, kEncryptedFileHeaderSize> out) {
  EncodeLittleEndian32(header.version, out.subspan<0, 4>());
  EncodeLittleEndian32(header.checkword, out.subspan<4, 4>());
  EncodeLittleEndian32(header.mode, out.subspan<8, 4>());
  EncodeLittleEndian32(header.nameLength, out.subspan<12, 4>());
}

vqEncryptedFileError DecodeEncryptedFileHeader(
    std::span<const uint8_t, kEncryptedFileHeaderSize> in, uint64_t fileLength,
    vqEncryptedFileHeader* header) {
  header->version = DecodeLittleEndian32(Word(in, 0));
  header->checkword = DecodeLittleEndian32(Word(in, 1));
  header->mode = DecodeLittleEndian32(Word(in, 2));
  header->nameLength = DecodeLittleEndian32(Word(in, 3));
  if (header->version == kEncryptedFileOldVersion) return vqEncryptedFileError::kOldVersion;
  // Tested before the check word, so a file of another version is reported as such and not as
  // corrupt.
  if (header->version != kEncryptedFileVersion) return vqEncryptedFileError::kBadVersion;
  if (header->checkword != kEncryptedFileCheckword) return vqEncryptedFileError::kBadCheckword;
  // The name must at least fit beside the header's last word (a file shorter than 12 bytes never
  // gets here: the caller refuses anything below the header's 16).
  if (fileLength < 12 || header->nameLength > fileLength - 12) {
    return vqEncryptedFileError::kIncomplete;
  }
  // The caller reads N bytes into an array of this size, so a larger N must stop here. In a
  // 5000-byte file N = 2000 ends here; in a 100-byte file it already failed above as kIncomplete.
  if (header->nameLength > kEncryptedFileMaxNameLength) {
    return vqEncryptedFileError::kInvalidHeader;
  }
  return vqEncryptedFileError::kNone;
}

vqEncryptedFileError CheckEncryptedFileLength(uint64_t fileLength, uint32_t nameLength,
                                              uint32_t dataLength) {
  // 64-bit sums: N and L are at most 2^32 - 1 each, so nothing wraps.
  const uint64_t dataEnd = 16 + uint64_t{nameLength} + kEncryptedFileDataOffset + dataLength;
  const uint64_t whole = dataEnd + kEncryptedFileFieldSize;
  // With N = 40 and L = 100, dataEnd is 192 and whole is 208: 191 bytes give kIncomplete, 200 give
  // kInvalidMac, 209 give kBadLength.
  if (fileLength < dataEnd) return vqEncryptedFileError::kIncomplete;
  if (fileLength < whole) return vqEncryptedFileError::kInvalidMac;
  if (fileLength > whole) return vqEncryptedFileError::kBadLength;
  return vqEncryptedFileError::kNone;
}
