#include "app/lists/list_steps.h"

#include <string>

#include "app/lists/db_key.h"
#include "support/files/name_compare.h"

namespace {

bool Flushed(vqIndexedDatabase* database) {
  return database->Flush() == vqDatabaseError::kNoError;
}

}  // namespace

int SaveListEntry(DbRecord& entry) {
  vqIndexedDatabase* database = entry.Database();
  if (database == nullptr) return 0;
  // A change made on headers that could not be read again could overwrite another writer's work.
  if (database->Refresh() != vqDatabaseError::kNoError) return 0;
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

int RemoveListEntry(DbRecord& entry) {
  vqIndexedDatabase* database = entry.Database();
  if (database == nullptr) return 0;
  if (database->Refresh() != vqDatabaseError::kNoError) return 0;  // as in SaveListEntry
  if (!entry.Delete()) return 0;
  return Flushed(database) ? 1 : 0;
}

int ForEachListEntry(DbRecord& entry, const std::function<bool(DbRecord&)>& visit) {
  vqIndexedDatabase* database = entry.Database();
  vqBtree* tree = database != nullptr ? database->GetIndex(0) : nullptr;
  if (tree == nullptr) return 0;
  // Both headers: what another writer added is seen. Headers that cannot be read again leave the
  // ones in memory; the walk only reads, and is bounded.
  (void)database->Refresh();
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
