// The steps the Connect and Invitation panels take on their stored lists, so that the windows
// only call them: saving an entry (adding it, or rewriting the stored one of that name in place),
// removing one, and listing every entry in name order.
//
// Several instances of the program may share a list: a save and a removal hold the list's lock
// (app/lists/list_lock.h) from the re-reading of its headers to the flush, and a listing holds it
// shared, so no change is made from headers another instance has moved on from. A list another
// instance keeps locked for longer than kListLockWaitMs is not changed (the step fails).
//
// Thread safety: the GUI thread, like the lists themselves.
#pragma once

#include <functional>

#include "app/lists/db_record.h"

class AppGlobals;

// Saves `entry` in its database (the one it is attached to), looked up by its name (any letter
// case): when none is stored it is added; when one is stored with other fields, every field after
// the name is rewritten in place (the stored name keeps its letter case); when the stored one is
// equal nothing is written. Returns 1 only when the entry is stored and, if anything was written,
// flushed to disk; 0 otherwise (no database, the list locked by another instance for the whole
// wait, a refused or failed write, a failed flush).
int SaveListEntry(DbRecord& entry);

// What RemoveListEntry did.
enum class ListRemoval {
  kRemoved,          // removed and flushed to disk
  kNotFound,         // nothing is stored under the name (another instance may have removed it)
  kNotRemoved,       // still stored: no database, the list stayed locked, or a step failed
  kRemovedNotSaved,  // gone from the list now, but the change did not reach the disk whole: the
                     // entry may be back when the list is opened again
};

// Removes the stored entry with `entry`'s name (any letter case) and flushes.
[[nodiscard]] ListRemoval RemoveListEntry(DbRecord& entry);

// Tells the user of a removal that failed: kNotRemoved as "Could not remove database entry" and
// kRemovedNotSaved as "Database entry removed but not saved", each with `name`, through Report
// (lock flag 0). Nothing for kRemoved and kNotFound.
void ReportListRemoval(AppGlobals& app, ListRemoval result, const char* name);

// Re-reads the database's headers, then reads every entry into `entry`, in name order, and calls
// `visit` with it; stops at the first entry that cannot be read, or when `visit` returns false.
// Returns the number of entries visited. The walk is bounded by the index's key count.
int ForEachListEntry(DbRecord& entry, const std::function<bool(DbRecord&)>& visit);
