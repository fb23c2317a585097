/*
 * Repairs the end of a data file in order: the missing tail is added, a full scan collects the
 * headers that reach too far, then these and the leftover bytes are zeroed. The extension comes
 * first because ScanRecords goes no further than the file's real length, and the zeroing waits
 * until the walk is over.
 */
#include "app/lists/settle_data_file.h"

#include <algorithm>
#include <cstring>

#include "app/lists/list_records.h"
#include "app/lists/record_scan.h"

namespace {

// Extends a file cut short to its free-space address (see the header).
vqDatabaseError ExtendShortFile(vqDatabase* file) {
  const int64_t length = DatabaseFileLength(file->Name());
  const uint64_t end = file->FreeSpaceAddress();
  if (length < 0 || static_cast<uint64_t>(length) >= end) return vqDatabaseError::kNoError;
  if (end - static_cast<uint64_t>(length) > kMaxMissingTail) return vqDatabaseError::kBadFreeSpace;
  if (!file->IsWritable()) return vqDatabaseError::kNoError;
  const uint8_t zero = 0;
  // One byte at the last position sets the new length: with 1000 bytes present and an end of 1500,
  // it is written at 1499.
  return file->Write(&zero, 1, end - 1);
}

}  // namespace

vqDatabaseError SettleDataFile(vqIndexedDatabase& database) {
  vqDatabase* file = database.DataFile();
  if (file == nullptr) return vqDatabaseError::kNoDatabaseOpen;
  vqDatabaseError result = ExtendShortFile(file);
  if (result != vqDatabaseError::kNoError || !file->IsWritable()) return result;
  DbRecord scratch(&database, kListRecordFields);
  RecordScanCounts scan;
  if (!ScanRecords(database, scratch, [](DbRecord&) { return true; }, &scan)) {
    return database.DataError();
  }
  const uint8_t zero[kBlockHeaderSize] = {};
  for (uint64_t header : scan.pastTheEnd) {
    result = file->Write(zero, sizeof(uint32_t), header);
    if (result != vqDatabaseError::kNoError) return result;
  }
  if (scan.stoppedAt < scan.end) {
    // Fewer bytes than a block header are left: cleared unless they are zero already.
    const size_t left =
        static_cast<size_t>(std::min<uint64_t>(scan.end - scan.stoppedAt, sizeof zero));
    uint8_t tail[kBlockHeaderSize];
    result = file->Read(tail, left, scan.stoppedAt);
    // Comparing first spares a list whose tail is already zero a write at every opening.
    if (result == vqDatabaseError::kNoError && std::memcmp(tail, zero, left) != 0) {
      result = file->Write(zero, left, scan.stoppedAt);
    }
  }
  return result;
}
