/*
 * Takes a record from disk in two stages: ReadRecordBlock checks the address and block header
 * before it sizes and fills the image, and StoredRecordView::Parse then checks the image and notes
 * where each field lies. Field bytes are not copied, so the image must outlive the use of the
 * view.
 */
#include "app/lists/stored_record.h"

#include <span>

#include "support/text/little_endian.h"

namespace {

uint32_t Load32(const uint8_t* at) {
  return DecodeLittleEndian32(std::span<const uint8_t, 4>(at, 4));
}

int64_t Load64(const uint8_t* at) {
  const uint64_t low = Load32(at);
  const uint64_t high = Load32(at + 4);
  // Eight bytes of 0xFF give -1, the value of kDbRecordTag.
  return static_cast<int64_t>(high << 32 | low);
}

}  // namespace

vqDatabaseError ReadRecordBlock(vqDatabase* file, uint64_t address, vqByteBuffer* image) {
  if (file == nullptr) return vqDatabaseError::kNoDatabaseOpen;
  const uint64_t headerSize = file->BlockHeaderSize();
  const uint64_t end = file->FreeSpaceAddress();
  // The lower bound leaves room for a header before the data, so the subtraction below cannot
  // reach under the heap start.
  if (address < file->HeapStart() + headerSize || address >= end) {
    return file->SetLastError(vqDatabaseError::kBadObjectAddress);
  }
  const uint64_t blockAddress = address - headerSize;
  BlockHeader header;
  const vqDatabaseError read = file->ReadBlockHeader(&header, blockAddress);
  if (read != vqDatabaseError::kNoError) return read;
  if (header.kind.Get() != kDbStatusLive) return file->SetLastError(vqDatabaseError::kDeletedBlock);
  const uint64_t length = header.length.Get();
  const uint64_t overhead = file->BlockOverhead();
  // The minimum also keeps `length - overhead` below from wrapping round.
  if (length < overhead + kRecordPrefixSize + kRecordCountSize || length > end - blockAddress) {
    return file->SetLastError(vqDatabaseError::kBadRecord);
  }
  const uint32_t dataSize = static_cast<uint32_t>(length - overhead);
  if (image->Allocate(dataSize) == nullptr) {
    return file->SetLastError(vqDatabaseError::kMemoryAllocation);
  }
  return file->Read(image->Data(), dataSize, address);
}

vqDatabaseError StoredRecordView::Parse(const uint8_t* image, uint32_t size, uint64_t address,
                                        int64_t tag) {
  count_ = 0;
  image_ = image;
  if (size < kRecordPrefixSize + kRecordCountSize) return vqDatabaseError::kBadRecord;
  // The tag is compared before the address, so a block of another kind is told apart from a
  // damaged record.
  if (Load64(image) != tag) return vqDatabaseError::kWrongObjectType;
  if (static_cast<uint64_t>(Load64(image + 8)) != address) return vqDatabaseError::kBadRecord;
  const uint32_t count = Load32(image + kRecordPrefixSize);
  if (count == 0 || count > kMaxFieldCount) return vqDatabaseError::kBadRecord;
  uint32_t at = kRecordPrefixSize + kRecordCountSize;
  for (uint32_t i = 0; i < count; ++i) {
    // `at` never passes `size`, so the subtractions cannot wrap. Fields of 5 and 3 bytes have
    // length words at 20 and 29 and data at 24 and 33, ending at 36; with a size of 35 the second
    // field is refused, as only 2 bytes remain.
    if (size - at < kFieldLengthSize) return vqDatabaseError::kBadRecord;
    const uint32_t length = Load32(image + at);
    at += kFieldLengthSize;
    if (length > size - at) return vqDatabaseError::kBadRecord;
    offsets_[i] = at;
    lengths_[i] = length;
    at += length;
  }
  count_ = count;
  return vqDatabaseError::kNoError;
}
