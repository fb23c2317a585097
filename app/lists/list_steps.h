// The steps the Connect and Invitation panels take on their stored lists, so that the windows
// only call them: saving an entry (adding it, or rewriting the stored one of that name in place),
// removing one, and listing every entry in name order.
//
// Thread safety: the GUI thread, like the lists themselves.
#pragma once

#include <functional>

#include "app/lists/db_record.h"

// Saves `entry` in its database (the one it is attached to), looked up by its name (any letter
// case): when none is stored it is added; when one is stored with other fields, every field after
// the name is rewritten in place (the stored name keeps its letter case); when the stored one is
// equal nothing is written. Returns 1 only when the entry is stored and, if anything was written,
// flushed to disk; 0 otherwise (no database, a refused or failed write, a failed flush).
int SaveListEntry(DbRecord& entry);

// Removes the stored entry with `entry`'s name (any letter case) and flushes. 1 when it was
// removed and flushed; 0 when there is none or a step failed.
int RemoveListEntry(DbRecord& entry);

// Re-reads the database's headers, then reads every entry into `entry`, in name order, and calls
// `visit` with it; stops at the first entry that cannot be read, or when `visit` returns false.
// Returns the number of entries visited. The walk is bounded by the index's key count.
int ForEachListEntry(DbRecord& entry, const std::function<bool(DbRecord&)>& visit);
