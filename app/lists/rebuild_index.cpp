// RebuildIndex: a new index of the records, built beside the old one and renamed over it.
#include <memory>
#include <new>

#include "app/lists/db_key.h"
#include "app/lists/list_records.h"
#include "app/lists/open_database.h"
#include "app/lists/record_scan.h"
#include "support/platform/replace_file.h"

namespace {

// Fills `tree` (open on the new file) with the key of every readable record.
vqDatabaseError IndexRecords(vqIndexedDatabase& database, vqBtree* tree, RebuildCounts* counts) {
  DbRecord scratch(&database, kListRecordFields);
  DbKey key;
  DbKey work;
  vqDatabaseError failure = vqDatabaseError::kNoError;
  RecordScanCounts scan;
  const bool walked = ScanRecords(
      database, scratch,
      [&](DbRecord& record) {
        key.Set(*record.FieldAt(0), record.Address(), record.RecordTag());
        if (tree->Insert(&key, &work, false)) {
          ++counts->indexed;
        } else if (tree->LastError() == vqDatabaseError::kDuplicateEntry) {
          ++counts->duplicates;
        } else {
          failure = tree->LastError();
          return false;
        }
        return true;
      },
      &scan);
  counts->found = scan.found;
  counts->unreadable = scan.unreadable;
  if (failure != vqDatabaseError::kNoError) return failure;
  return walked ? vqDatabaseError::kNoError : database.DataError();
}

// Writes the new index into the file `tempName`. 0 or the failing code.
vqDatabaseError BuildIndexFile(const char* tempName, vqIndexedDatabase& database,
                               RebuildCounts* counts) {
  DbKey prototype;
  vqBtree tree(prototype, kListIndexOrder);
  vqDatabaseError result = tree.Create(tempName, kListIndexTrees, kListRevision);
  if (result == vqDatabaseError::kNoError) result = IndexRecords(database, &tree, counts);
  if (result == vqDatabaseError::kNoError) result = tree.Flush(true);
  const vqDatabaseError closed = tree.Close();
  return result != vqDatabaseError::kNoError ? result : closed;
}

}  // namespace

int RebuildIndex(const vqString& indexName, vqIndexedDatabase& database, RebuildCounts* counts) {
  RebuildCounts ignored;
  if (counts == nullptr) counts = &ignored;
  *counts = RebuildCounts();
  if (database.DataFile() == nullptr || !database.UsesIndex()) {
    counts->error = vqDatabaseError::kNoDatabaseOpen;
    return 0;
  }
  const size_t room = indexName.Length() + kReplacementNameExtra;
  std::unique_ptr<char[]> tempName(new (std::nothrow) char[room]);
  if (!tempName) {
    counts->error = vqDatabaseError::kMemoryAllocation;
    return 0;
  }
  SysFileCell* cell = CreateReplacementFile(indexName.c_str(), tempName.get(), room);
  if (cell == nullptr) {
    counts->error = vqDatabaseError::kCreateFile;
    return 0;
  }
  SysFileClose(cell);  // the name is ours; the tree reopens it
  counts->error = BuildIndexFile(tempName.get(), database, counts);
  if (counts->error != vqDatabaseError::kNoError) {
    DiscardReplacementFile(tempName.get());
    return 0;
  }
  DbKey prototype;
  // The old index is replaced whole: a last header write to it that fails does not matter.
  (void)database.CloseIndex(0);
  if (!CommitReplacementFile(tempName.get(), indexName.c_str())) {
    DiscardReplacementFile(tempName.get());
    // Back on the old index; one that no longer opens is left marked for the next rebuild.
    if (database.OpenIndex(indexName.c_str(), 0, prototype, kListIndexOrder, true) !=
        vqDatabaseError::kNoError) {
      database.SetNeedsRebuild(0, true);
    }
    counts->error = vqDatabaseError::kRenameFile;
    return 0;
  }
  counts->error = database.OpenIndex(indexName.c_str(), 0, prototype, kListIndexOrder, true);
  if (counts->error != vqDatabaseError::kNoError) return 0;
  database.SetNeedsRebuild(0, false);
  return 1;
}
