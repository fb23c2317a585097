// Layout of an enciphered file (all integers unsigned 32-bit little-endian; N the length of the
// sealed name, L the length of the data):
//
//   offset      size  field
//   0           4     version: 1002
//   4           4     check word 0xFEFE
//   8           4     mode 1, 2 or 3 (AES-128, AES-192, AES-256)
//   12          4     N, at most 1024
//   16          N     the input file name (its bytes, no terminator) as a sealed buffer under the
//                     same password and mode
//   16 + N      4     L
//   20 + N      16    salt field: the 4 x mode + 4 salt bytes of the data's cipher stream, filler
//   36 + N      16    verifier field: the 2 verifier bytes, filler
//   52 + N      L     the data in AES counter mode under the salt and password above
//   52 + N + L  16    tag field: the 10-byte tag over the ciphertext, filler
//
// The whole file is 68 + N + L bytes; a reader accepts no other length, so a damaged length field
// can never make it allocate more than the file holds. Filler bytes are whatever the cipher
// stream's fields held; readers ignore them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/crypto/encrypted_file_error.h"

inline constexpr uint32_t kEncryptedFileVersion = 1002;
// The earlier format: recognised and refused (its owners convert it elsewhere).
inline constexpr uint32_t kEncryptedFileOldVersion = 1001;
inline constexpr uint32_t kEncryptedFileCheckword = 0xFEFE;
inline constexpr size_t kEncryptedFileHeaderSize = 16;
// Largest sealed name N the header may announce.
inline constexpr uint32_t kEncryptedFileMaxNameLength = 1024;
// The salt, verifier and tag fields are 16 bytes each, whatever of them is used.
inline constexpr size_t kEncryptedFileFieldSize = 16;
// Bytes of a file besides the sealed name and the data: header, L, salt, verifier and tag fields.
inline constexpr uint64_t kEncryptedFileOverhead = 68;
// Offset of the data from the end of the sealed name: L, salt and verifier fields.
inline constexpr uint64_t kEncryptedFileDataOffset = 36;

// The 16-byte header, decoded.
struct vqEncryptedFileHeader {
  uint32_t version;
  uint32_t checkword;
  uint32_t mode;
  uint32_t nameLength;  // N
};

// Encodes `header` into its 16-byte image.
void EncodeEncryptedFileHeader(const vqEncryptedFileHeader& header,
                               std::span<uint8_t, kEncryptedFileHeaderSize> out);

// Decodes the 16-byte image into *header (always filled) and checks it against the length of the
// whole file, in this order: version (1001: kOldVersion; any other but 1002: kBadVersion), check
// word (kBadCheckword), N > fileLength - 12 (kIncomplete), N > 1024 (kInvalidHeader). Returns kNone
// when the header may be followed. The mode is not checked here (the cipher start refuses it).
// Any thread.
vqEncryptedFileError DecodeEncryptedFileHeader(
    std::span<const uint8_t, kEncryptedFileHeaderSize> in, uint64_t fileLength,
    vqEncryptedFileHeader* header);

// Checks the whole file's length against N and L, once L has been read: kIncomplete when the data
// cannot fit (fileLength < 52 + N + L), kInvalidMac when the tag field is cut short
// (fileLength < 68 + N + L), kBadLength when bytes follow the tag field; kNone when the file is
// exactly 68 + N + L bytes. Nothing may be allocated for L before this passes. Any thread.
vqEncryptedFileError CheckEncryptedFileLength(uint64_t fileLength, uint32_t nameLength,
                                              uint32_t dataLength);
