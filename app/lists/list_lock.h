// The lock that keeps instances of the program from changing one stored list at the same time.
//
// Every instance takes it exclusively from the re-reading of the headers through the change to
// the flush (SaveListEntry, RemoveListEntry) and while it opens, checks and rebuilds a list
// (OpenDatabase); a walk of the list takes it shared. It is a FileLock on a small file beside the
// list's data file, named like the data file with kListLockSuffix appended. A file of its own,
// because the data file does not exist before the first open makes it, and a rebuilt index file
// replaces the old one by a rename (a lock on the old file would keep nobody out of the new).
//
// The lock file also carries the list's change stamp (FileLock::ReadStamp): every change moves it
// on before it writes, so a holder that finds the stamp it noted last knows the files are as it
// last saw them and keeps the pages it has cached (vqIndexedDatabase::RefreshUnlessStamped).
//
// Thread safety: the thread that uses the list (the GUI thread).
#pragma once

#include <cstdint>

#include "support/database/database_errors.h"
#include "support/platform/file_lock.h"

class vqIndexedDatabase;

inline constexpr const char kListLockSuffix[] = ".lock";
// Longest wait for another instance's change of a list; a change takes milliseconds, so only a
// stuck instance makes a caller give up.
inline constexpr int kListLockWaitMs = 3000;
// The reason given when a list stays locked for the whole wait.
inline constexpr const char kListBusyText[] = "The stored list is in use by another program";

// Locks the list whose data file is `dataName` in `mode`, waiting at most kListLockWaitMs.
[[nodiscard]] FileLockResult LockStoredList(FileLock& lock, const char* dataName,
                                            FileLockMode mode);
// The same for the list open as `database`; kFailed when it has no data file.
[[nodiscard]] FileLockResult LockStoredList(FileLock& lock, const vqIndexedDatabase& database,
                                            FileLockMode mode);

// Brings `database` up to what the list's files hold, under `lock` as LockStoredList left it:
// with the lock held and its stamp readable only a change since this object's last look makes it
// read the files again; otherwise it looks again in full.
[[nodiscard]] vqDatabaseError CatchUpWithStoredList(const FileLock& lock,
                                                    vqIndexedDatabase& database);
// Under the exclusive lock, before a change: moves the stamp on, so that every other holder looks
// again, and gives the new stamp (for NoteStamp once the change went through). False when the
// stamp cannot be read or written: then no change may be made.
[[nodiscard]] bool AnnounceListChange(FileLock& lock, uint64_t* newStamp);
// After an open under `lock` (exclusive): what `database` read is what the files hold. The open
// may have repaired or rebuilt them, so the stamp moves on and every other holder looks again.
void NoteStoredListOpened(FileLock& lock, vqIndexedDatabase& database);
