// Making a damaged end of a list's data file safe before the list is used: after this, the blocks
// a walk of the file finds stay the same when new blocks are appended.
//
// Thread safety: the thread that uses the database.
#pragma once

#include <cstdint>

#include "support/database/indexed_database.h"

// Most bytes a data file may lack at its end and still be opened (far more than any list).
inline constexpr uint64_t kMaxMissingTail = 1024 * 1024;

// For a writable data file: a file cut short (its header names more bytes than it holds) is
// extended with zero bytes to its free-space address, as an allocation would extend it; block
// headers whose block would run past the end, and the last few bytes that cannot hold a block
// header, lose their check word, so that blocks appended later can never seem to lie inside them.
// Returns 0; kBadFreeSpace when the header names more than kMaxMissingTail bytes beyond the file
// (also for a read-only file, which is otherwise left alone); or a write code.
vqDatabaseError SettleDataFile(vqIndexedDatabase& database);
