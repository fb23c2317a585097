// Walking every record of a list's data file block by block, without the index: the rebuild of an
// index and the check that an index agrees with its data file both start here.
//
// The walk starts at the heap start and takes a block header only when it is valid, its length
// covers the block overhead (for a live block also a record prefix) and the block ends inside the
// file; otherwise it moves on by one byte, so damage between blocks is stepped over and every step
// advances. Live blocks tagged as records are read; those that fail their checks are counted and
// skipped. Runs in time linear in the file's length.
//
// Thread safety: none; the thread that uses the database.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/lists/db_record.h"
#include "support/database/indexed_database.h"

struct RecordScanCounts {
  uint32_t found = 0;       // live blocks tagged as records
  uint32_t unreadable = 0;  // of those, the ones whose bytes failed the checks
  // Valid block headers met on the way whose block would run past the end (damage: once the file
  // grows they would seem to fit and overlap the new blocks).
  std::vector<uint64_t> pastTheEnd;
  // Where the walk stopped: the end, or the first of fewer than a block header's bytes left.
  uint64_t stoppedAt = 0;
  uint64_t end = 0;
};

// Calls `visit(record)` for every readable record of `database`'s data file in file order, with
// the record read into `scratch` (its address is the record's). Stops early when `visit` returns
// false. Returns false when the data file cannot be read or a visit stopped the walk, else true.
bool ScanRecords(vqIndexedDatabase& database, DbRecord& scratch,
                 const std::function<bool(DbRecord&)>& visit, RecordScanCounts* counts);
