// Opening a stored list (OpenDatabase), checking that its index agrees with its records
// (IndexAgrees) and rebuilding the index from the records (RebuildIndex).
//
// A list is two files: base + AppGlobals::dataFileExtension (the records) and base +
// AppGlobals::indexFileExtension (index 0, one B-tree keyed by the record names). The base is the
// configured path cut at the last '.' of its file-name part (not at a leading one).
//
// Thread safety: the GUI thread (start-up, the preferences, the panels). Between instances of the
// program: the list's lock (app/lists/list_lock.h).
#pragma once

#include <cstdint>
#include <memory>

#include "support/database/indexed_database.h"
#include "support/text/vq_string.h"

class AppGlobals;

// The B-tree order and tree count of a list's index, the static area of a new data file and the
// revision letter of both files.
inline constexpr int kListIndexOrder = 11;
inline constexpr int kListIndexTrees = 255;
inline constexpr uint64_t kListStaticArea = 65025;
inline constexpr char kListRevision = 'E';

// The data and index file names of the list configured as `path`.
void StoredListFileNames(const AppGlobals& app, const vqString& path, vqString* dataName,
                         vqString* indexName);

// Destroys `old` (closing its files), then opens the list configured as `path`: writable, else
// read-only; missing files are created. Names compare without regard to case from then on. An
// index that is missing, damaged or does not agree with the records is rebuilt and the rebuild
// reported ("Stored list index rebuilt: " + index path, with the counts). All of it happens under
// the list's lock, taken exclusively. Returns the open database; null when it cannot be opened or
// rebuilt, or another instance kept it locked for the whole wait, reported as "Cannot open stored
// list " + data path with the error text or kListBusyText (and with `showErrors` also shown in a
// message box).
std::unique_ptr<vqIndexedDatabase> OpenDatabase(AppGlobals& app, const vqString& path,
                                                std::unique_ptr<vqIndexedDatabase> old,
                                                int showErrors);

// True when index 0 of `database` agrees with its data file: every key leads to a live, readable
// record with the tag, its own address and the key's name; every readable record's name is
// indexed; the walk in key order strictly increases and meets exactly the header's key count.
bool IndexAgrees(vqIndexedDatabase& database);

struct RebuildCounts {
  uint32_t found = 0;       // live blocks tagged as records
  uint32_t indexed = 0;     // keys written
  uint32_t duplicates = 0;  // records whose name was already indexed (left in the file)
  uint32_t unreadable = 0;  // tagged records that failed their checks (left in the file)
  vqDatabaseError error = vqDatabaseError::kNoError;  // why a rebuild failed
};

// Builds a new index of every readable record (the first of each name) in a fresh file beside
// `indexName`, then puts it in place of the old index in one rename and reopens index 0 from
// it. On failure the new file is removed and the old index file stays. 1 when rebuilt (the
// needs-rebuild flag is then cleared), else 0; reports nothing. An empty data file gives an
// empty index.
int RebuildIndex(const vqString& indexName, vqIndexedDatabase& database,
                 RebuildCounts* counts = nullptr);
