// The stored form of a list record (FORMAT.md): reading one record's block from the data file in
// one read, and checking its bytes before anything is taken from them.
//
// Thread safety: none; used by the thread that uses the database.
#pragma once

#include <array>
#include <cstdint>

#include "support/database/database.h"
#include "support/text/byte_buffer.h"

// Every record of this program carries this tag (all 64 bits set).
inline constexpr int64_t kDbRecordTag = -1;
// The prefix {tag, own data address} before the field count.
inline constexpr uint32_t kRecordPrefixSize = 16;
inline constexpr uint32_t kRecordCountSize = 4;
inline constexpr uint32_t kFieldLengthSize = 4;
inline constexpr uint32_t kMaxFieldCount = 255;

// Reads the data of the live block whose data start at `address` into `image` (exactly the
// block's data bytes). Returns 0; kBadObjectAddress (not inside the heap), kSynchronization (no
// valid block header there), kDeletedBlock (the block is not live), kBadRecord (the block is too
// short for a record or does not end inside the heap), kMemoryAllocation, or the file's code.
vqDatabaseError ReadRecordBlock(vqDatabase* file, uint64_t address, vqByteBuffer* image);

// One stored record's bytes, checked: the tag, the record's own address, a field count of 1 to
// 255 and every field inside the bytes. Holds pointers into the image it was given.
class StoredRecordView {
 public:
  // Checks image[0..size) as the record stored at `address` with tag `tag`. Returns 0;
  // kWrongObjectType (another tag); kBadRecord (another address, a count of 0 or above 255, a
  // length past the end). On failure the view holds no fields.
  vqDatabaseError Parse(const uint8_t* image, uint32_t size, uint64_t address, int64_t tag);

  uint32_t FieldCount() const { return count_; }
  // REQUIRES: index < FieldCount().
  const uint8_t* FieldData(uint32_t index) const { return image_ + offsets_[index]; }
  uint32_t FieldLength(uint32_t index) const { return lengths_[index]; }
  // Offset of field `index`'s length word in the image.
  uint32_t LengthWordOffset(uint32_t index) const { return offsets_[index] - kFieldLengthSize; }

 private:
  const uint8_t* image_ = nullptr;
  uint32_t count_ = 0;
  std::array<uint32_t, kMaxFieldCount> offsets_{};
  std::array<uint32_t, kMaxFieldCount> lengths_{};
};
