/*
 * Finds blocks by walking the heap from its start and hands readable records to a visitor.
 * HeaderWindow supplies the block headers from a buffered stretch of the file, while record data
 * is read separately through `scratch`. Buffered headers are not refreshed, so a visitor that
 * changes the data file may leave the walk with old ones.
 */
#include "app/lists/record_scan.h"

#include <algorithm>

namespace {

// Bytes of the data file read at a time while looking for block headers.
constexpr uint32_t kScanWindow = 64 * 1024;

// Serves 20-byte header reads at rising positions from a window of the file.
class HeaderWindow {
 public:
  HeaderWindow(vqDatabase* file, uint64_t end) : file_(file), end_(end) {}

  // Copies the block header at `position` (REQUIRES: position + header size <= end).
  bool Get(uint64_t position, BlockHeader* header) {
    // An empty window, at the start or after a failed read, is filled here. So is one that holds
    // only part of the header: with 65536 bytes buffered from 0, position 65530 needs bytes up to
    // 65550, and the next window starts at 65530.
    if (position < start_ || position + kBlockHeaderSize > start_ + window_.Length()) {
      const uint64_t length = std::min<uint64_t>(kScanWindow, end_ - position);
      if (window_.Allocate(static_cast<uint32_t>(length)) == nullptr) return false;
      if (file_->Read(window_.Data(), window_.Length(), position) != vqDatabaseError::kNoError) {
        window_.Clear();
        return false;
      }
      start_ = position;
    }
    std::copy_n(window_.Data() + (position - start_), kBlockHeaderSize,
                reinterpret_cast<uint8_t*>(header));
    return true;
  }

 private:
  vqDatabase* file_;
  uint64_t end_;
  uint64_t start_ = 0;
  vqByteBuffer window_;
};

}  // namespace

bool ScanRecords(vqIndexedDatabase& database, DbRecord& scratch,
                 const std::function<bool(DbRecord&)>& visit, RecordScanCounts* counts) {
  vqDatabase* file = database.DataFile();
  if (file == nullptr) return false;
  uint64_t end = file->GetFreeSpace();
  const int64_t fileLength = DatabaseFileLength(file->Name());
  // A file cut short is walked only to its real length; a negative length (unknown) leaves the
  // free-space bound.
  if (fileLength >= 0) end = std::min<uint64_t>(end, static_cast<uint64_t>(fileLength));
  const uint64_t headerSize = file->BlockHeaderSize();
  const uint64_t overhead = file->BlockOverhead();
  HeaderWindow window(file, end);
  uint64_t position = file->HeapStart();
  if (counts != nullptr) counts->end = end;
  while (position < end && end - position >= headerSize) {
    BlockHeader header;
    if (!window.Get(position, &header)) return false;
    const uint64_t length = header.length.Get();
    const bool live = header.kind.Get() == kDbStatusLive;
    const uint64_t least = live ? overhead + kRecordPrefixSize : overhead;
    if (!vqDatabase::IsValidBlockHeader(header) || length < least || length > end - position) {
      // With the other checks passed, only the end can have ruled this header out. The walk still
      // goes through its bytes one by one, as whole blocks may lie there.
      if (counts != nullptr && vqDatabase::IsValidBlockHeader(header) && length >= least) {
        counts->pastTheEnd.push_back(position);
      }
      ++position;
      continue;
    }
    if (live) {
      const vqDatabaseError read = scratch.Read(position + headerSize);
      if (read != vqDatabaseError::kWrongObjectType) {
        if (counts != nullptr) ++counts->found;
        if (read != vqDatabaseError::kNoError) {
          if (counts != nullptr) ++counts->unreadable;
        } else if (!visit(scratch)) {
          return false;
        }
      }
    }
    position += length;
  }
  // The heap start can lie beyond the end of a short file; the clamp then reports no leftover
  // bytes.
  if (counts != nullptr) counts->stoppedAt = std::min(position, end);
  return true;
}
