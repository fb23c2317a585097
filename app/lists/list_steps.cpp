#include "app/lists/list_steps.h"

#include <string>

#include "app/lists/db_key.h"
#include "app/lists/list_lock.h"
#include "app/report.h"
#include "support/files/name_compare.h"

namespace {

bool Flushed(vqIndexedDatabase* database) {
  return database->Flush() == vqDatabaseError::kNoError;
}

// Takes the list's lock for a change, catches up with the files under it (a change made on
// headers another instance has moved on from could overwrite its work) and announces the change
// to the other instances. *stamp: the list's stamp once the change is made. False when any fails.
bool BeginChange(vqIndexedDatabase& database, FileLock& lock, uint64_t* stamp) {
  return LockStoredList(lock, database, FileLockMode::kExclusive) == FileLockResult::kLocked &&
         CatchUpWithStoredList(lock, database) == vqDatabaseError::kNoError &&
         AnnounceListChange(lock, stamp);
}

// SaveListEntry's work once the list is held.
int SaveHeld(vqIndexedDatabase* database, DbRecord& entry) {
  if (entry.Find()) {
    DbRecord stored;
    if (!stored.CopyFrom(entry, true) || !stored.Reload()) return 0;
    if (stored == entry) return 1;
    if (!entry.WriteFields(stored.Address())) return 0;
    return Flushed(database) ? 1 : 0;
  }
  if (!entry.Save(true)) return 0;
  return Flushed(database) ? 1 : 0;
}

// RemoveListEntry's work once the list is held.
ListRemoval RemoveHeld(vqIndexedDatabase* database, DbRecord& entry) {
  if (!entry.Find()) return ListRemoval::kNotFound;
  if (!entry.Delete()) {
    // A step after the key went failed: the entry is no longer listed, but its record may be
    // indexed again when the list is next opened.
    if (entry.Find()) return ListRemoval::kNotRemoved;
    (void)Flushed(database);
    return ListRemoval::kRemovedNotSaved;
  }
  return Flushed(database) ? ListRemoval::kRemoved : ListRemoval::kRemovedNotSaved;
}

}  // namespace

// After a change that went through, this object's caches hold what the files hold: it notes the
// new stamp. After one that failed part-way it does not, and looks again next time.
int SaveListEntry(DbRecord& entry) {
  vqIndexedDatabase* database = entry.Database();
  FileLock lock;
  uint64_t stamp = 0;
  if (database == nullptr || !BeginChange(*database, lock, &stamp)) return 0;
  const int saved = SaveHeld(database, entry);
  if (saved == 1) database->NoteStamp(stamp);
  return saved;
}

ListRemoval RemoveListEntry(DbRecord& entry) {
  vqIndexedDatabase* database = entry.Database();
  FileLock lock;
  uint64_t stamp = 0;
  if (database == nullptr || !BeginChange(*database, lock, &stamp)) {
    return ListRemoval::kNotRemoved;
  }
  const ListRemoval result = RemoveHeld(database, entry);
  if (result == ListRemoval::kRemoved || result == ListRemoval::kNotFound) {
    database->NoteStamp(stamp);
  }
  return result;
}

void ReportListRemoval(AppGlobals& app, ListRemoval result, const char* name) {
  if (result == ListRemoval::kNotRemoved) {
    Report(app, 0, "Could not remove database entry", name);
  } else if (result == ListRemoval::kRemovedNotSaved) {
    Report(app, 0, "Database entry removed but not saved", name);
  }
}

int ForEachListEntry(DbRecord& entry, const std::function<bool(DbRecord&)>& visit) {
  vqIndexedDatabase* database = entry.Database();
  vqBtree* tree = database != nullptr ? database->GetIndex(0) : nullptr;
  if (tree == nullptr) return 0;
  // Shared: no other instance is half-way through a change while the walk reads. A list that
  // cannot be locked is still walked: the walk only reads, and is bounded.
  FileLock lock;
  (void)LockStoredList(lock, *database, FileLockMode::kShared);
  // What another writer changed is seen. Headers that cannot be read again leave the ones in
  // memory.
  (void)CatchUpWithStoredList(lock, *database);
  DbKey key;
  DbKey work;
  const int limit = tree->KeyCount();
  int visited = 0;
  std::string previous;
  for (int found = tree->First(&key, false); found && visited < limit;
       found = tree->Next(&key, &work, false)) {
    // Keys come in rising order; one that does not is a damaged index, which ends the walk.
    if (visited > 0 && !NameGreater(key.Name(), previous.c_str())) break;
    previous = key.Name();
    if (!entry.ReadAt(key.RecordAddress())) break;
    ++visited;
    if (!visit(entry)) break;
  }
  return visited;
}
