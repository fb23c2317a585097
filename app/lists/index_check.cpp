// IndexAgrees: does index 0 say exactly what the data file holds?
#include <set>
#include <string>

#include "app/lists/db_key.h"
#include "app/lists/list_records.h"
#include "app/lists/open_database.h"
#include "app/lists/record_scan.h"
#include "support/files/name_compare.h"

namespace {

// Orders names as the index does.
struct IndexOrder {
  bool operator()(const std::string& a, const std::string& b) const {
    return NameGreater(b.c_str(), a.c_str());
  }
};
using IndexedNames = std::set<std::string, IndexOrder>;

// True when the key names the readable record stored at its address, under its own name.
bool KeyLeadsToItsRecord(DbKey& key, DbRecord& record) {
  if (key.RecordTag() != record.RecordTag()) return false;
  if (record.Read(key.RecordAddress()) != vqDatabaseError::kNoError) return false;
  vqFixedString stored;
  AssignFieldName(&stored, *record.FieldAt(0));
  return std::string(stored.c_str()) == key.Name();
}

// Walks the index in key order into `names`; false on any disagreement or error.
bool WalkIndex(vqBtree* tree, DbRecord& record, IndexedNames* names) {
  DbKey key;
  DbKey work;
  const int expected = tree->KeyCount();
  int walked = 0;
  std::string previous;
  int found = tree->First(&key, false);
  while (found) {
    if (++walked > expected) return false;
    if (walked > 1 && !NameGreater(key.Name(), previous.c_str())) return false;
    if (!KeyLeadsToItsRecord(key, record)) return false;
    previous = key.Name();
    names->insert(previous);
    found = tree->Next(&key, &work, false);
  }
  return tree->LastError() == vqDatabaseError::kNoError && walked == expected;
}

}  // namespace

bool IndexAgrees(vqIndexedDatabase& database) {
  vqBtree* tree = database.GetIndex(0);
  if (tree == nullptr || database.DataFile() == nullptr) return false;
  DbRecord record(&database, kListRecordFields);
  IndexedNames names;
  if (!WalkIndex(tree, record, &names)) return false;
  vqFixedString name;
  return ScanRecords(
      database, record,
      [&](DbRecord& stored) {
        AssignFieldName(&name, *stored.FieldAt(0));
        return names.count(name.c_str()) != 0;
      },
      nullptr);
}
