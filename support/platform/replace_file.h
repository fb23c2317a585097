// Replacing a file whole: the new contents go to a fresh file beside the old one, which is synced
// and then renamed over it, so a failure at any step leaves the old file (or no file) as it was,
// never a half-written one. Used for files that hold secrets and settings.
//
// Calling order: CreateReplacementFile, write through the cell, SysFileFlush, SysFileClose, then
// CommitReplacementFile; on any failure DiscardReplacementFile instead. The open cell marks the
// file as a live writer's (RemoveReplacementLeftovers): a writer whose target others sweep
// without a lock it holds too keeps the mark past the close (HoldReplacementMark), or commits
// before it closes the cell.
#pragma once

#include <cstddef>

#include "support/platform/sys_file.h"

// The mark in the names of replacement files: the target's name, this and six random letters or
// digits ("quorin.ini.~quorin-Ab3xZ9"). Only this program makes such names, so that a sweep of
// leftovers never takes a person's own files beside the target ("quorin.ini.~backup").
inline constexpr char kReplacementNameMark[] = ".~quorin-";

// Room a caller gives for the name of the replacement file: the target's name plus the mark, six
// characters and a terminator.
inline constexpr size_t kReplacementNameExtra = sizeof kReplacementNameMark - 1 + 6 + 1;

// Permission bits of a replacement file unless the caller keeps an old file's: owner only.
inline constexpr unsigned kReplacementFilePermissions = 0600;

// Creates a new, empty file named `target` followed by kReplacementNameMark and six random
// characters, in the same folder (so that the rename stays on one file system), opened
// close-on-exec for reading and writing; its name goes to tempName[0..tempNameSize). The file is
// mode 0600 unless the caller passes the permission bits of the file it replaces (a settings file
// the user made readable to others keeps them). The cell holds an advisory lock (FileLock) on the
// file until it is closed: it marks the file as a live writer's (RemoveReplacementLeftovers). On
// a file system without locks the file is made all the same. Returns the cell; null when `target`
// is null or empty, the name does not fit (tempNameSize below the target's length +
// kReplacementNameExtra) or the system refuses (the folder is missing or not writable): nothing
// is created then and tempName holds an empty text (when it has room for one). Any thread.
SysFileCell* CreateReplacementFile(const char* target, char* tempName, size_t tempNameSize,
                                   unsigned permissions = kReplacementFilePermissions);

// A second hold of the open file `cell` refers to (close-on-exec), which keeps the live writer's
// mark that CreateReplacementFile put on it after the cell is closed, until it is released after
// the commit. -1 when the system refuses (the file is then unmarked from the close on).
int HoldReplacementMark(const SysFileCell* cell);
// Lets go of a hold (nothing for -1).
void ReleaseReplacementMark(int hold);

// Renames `tempName` over `target` in one step and syncs the folder, so the new name survives a
// crash. With `mayReplace` false the rename happens only while nothing has the target's name (a
// file that appeared since the caller chose a free name is never replaced); a file system without
// that rename gets a hard link and the temporary name's removal instead. Returns true when the
// target now holds the new file (a failed folder sync is not reported: the rename itself has
// happened); false when the rename is refused (`target` is a folder, exists and may not be
// replaced, the names are null, the file system can do neither ...): the target is untouched,
// the temporary file still exists, and errno says why (EEXIST: the name is taken). Any thread.
bool CommitReplacementFile(const char* tempName, const char* target, bool mayReplace = true);

// Removes the temporary file (nothing for null or an empty name). Any thread.
void DiscardReplacementFile(const char* tempName);

// Removes the temporary files that replacements of `target` left behind when their writers died
// before the rename: regular files of this account in the target's folder named `target`
// followed by kReplacementNameMark and six letters or digits, on which no cell of a live writer
// holds its lock. Folders, links, other names and files whose lock cannot be had (a live writer's,
// or any on a file system without locks) stay; so do files of the shape earlier versions gave
// replacement files (`target` + ".~" + six characters), which a person's own copies share
// ("quorin.ini.~backup"). Any thread.
void RemoveReplacementLeftovers(const char* target);
