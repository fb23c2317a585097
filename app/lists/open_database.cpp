// OpenDatabase: one stored list opened, its index checked and, when needed, rebuilt.
#include "app/lists/open_database.h"

#include <new>

#include "app/app_globals.h"
#include "app/lists/db_key.h"
#include "app/lists/list_lock.h"
#include "app/lists/settle_data_file.h"
#include "app/lock_free_notice.h"
#include "app/report.h"
#include "app/window_services.h"
#include "support/files/name_compare.h"

namespace {

// a + b; empty when memory runs out, as a file name cut short would name another file.
vqString ConcatenatedOrEmpty(const vqString& a, const vqString& b) {
  vqString text;
  if (text.Assign(a.c_str()) == 0 || (!b.IsEmpty() && text.Append(b) == 0)) text.Reset();
  return text;
}

// "Entries indexed: n, duplicate names skipped: n, unreadable entries skipped: n".
vqString CountsText(const RebuildCounts& counts) {
  vqString text("Entries indexed: ");
  text << counts.indexed << ", duplicate names skipped: " << counts.duplicates
       << ", unreadable entries skipped: " << counts.unreadable;
  return text;
}

void ReportOpenFailure(AppGlobals& app, const vqString& dataName, const char* reason,
                       int showErrors) {
  const vqString title = ConcatenatedOrEmpty(vqString("Cannot open stored list "), dataName);
  Report(app, 0, title.c_str(), reason);
  if (showErrors) ShowProgramMessage(app, reason);
}

}  // namespace

void StoredListFileNames(const AppGlobals& app, const vqString& path, vqString* dataName,
                         vqString* indexName) {
  vqString base(path);
  const char* text = base.c_str();
  uint32_t nameStart = 0;
  for (uint32_t i = 0; i < base.Length(); ++i) {
    if (text[i] == '/') nameStart = i + 1;
  }
  for (uint32_t i = base.Length(); i > nameStart + 1; --i) {
    if (text[i - 1] == '.') {
      base.Delete(i - 1, base.Length() - (i - 1));
      break;
    }
  }
  *dataName = ConcatenatedOrEmpty(base, app.dataFileExtension);
  *indexName = ConcatenatedOrEmpty(base, app.indexFileExtension);
}

std::unique_ptr<vqIndexedDatabase> OpenDatabase(AppGlobals& app, const vqString& path,
                                                std::unique_ptr<vqIndexedDatabase> old,
                                                int showErrors) {
  vqString dataName;
  vqString indexName;
  StoredListFileNames(app, path, &dataName, &indexName);
  old.reset();

  // Held through the open, the check and a rebuild, so that no other instance changes the list
  // half-way (or makes it at the same time). A list whose lock file cannot be made at all (a
  // folder that may not be written) can be changed by nobody, and opens read-only without it.
  FileLock lock;
  if (LockStoredList(lock, dataName.c_str(), FileLockMode::kExclusive) ==
      FileLockResult::kTimedOut) {
    ReportOpenFailure(app, dataName, kListBusyText, showErrors);
    return nullptr;
  }
  // Every change of the list will go without the lock too: the user hears it once, here.
  if (lock.WithoutLock()) TellWrittenWithoutLock(app, dataName.c_str());

  std::unique_ptr<vqIndexedDatabase> database(new (std::nothrow) vqIndexedDatabase);
  vqDatabaseError result = vqDatabaseError::kMemoryAllocation;
  if (database) {
    DbKey prototype;
    vqCaseSensitiveNames = 0;
    result = database->Open(dataName.c_str(), indexName.c_str(), prototype, kListIndexOrder, true,
                            true, kListStaticArea, kListIndexTrees, kListRevision, kListRevision);
    if (result != vqDatabaseError::kNoError) {
      result = database->Open(dataName.c_str(), indexName.c_str(), prototype, kListIndexOrder,
                              false, true, 0, 1, kListRevision, kListRevision);
    }
  }
  if (result == vqDatabaseError::kNoError) result = SettleDataFile(*database);
  RebuildCounts counts;
  bool rebuilt = false;
  if (result == vqDatabaseError::kNoError &&
      (database->NeedsRebuild(0) || !IndexAgrees(*database))) {
    rebuilt = RebuildIndex(indexName, *database, &counts) == 1;
    if (!rebuilt) {
      result = counts.error != vqDatabaseError::kNoError ? counts.error
                                                         : vqDatabaseError::kBadIndexFile;
    }
  }
  if (result != vqDatabaseError::kNoError) {
    database.reset();
    ReportOpenFailure(app, dataName, vqDatabaseErrorText(result), showErrors);
    return nullptr;
  }
  NoteStoredListOpened(lock, *database);
  if (rebuilt) {
    const vqString title = ConcatenatedOrEmpty(vqString("Stored list index rebuilt: "), indexName);
    Report(app, 0, title.c_str(), CountsText(counts).c_str());
  }
  return database;
}
