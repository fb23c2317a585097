// Replacing a file whole: the new contents go to a fresh file beside the old one, which is synced
// and then renamed over it, so a failure at any step leaves the old file (or no file) as it was,
// never a half-written one. Used for files that hold secrets and settings.
//
// Calling order: CreateReplacementFile, write through the cell, SysFileFlush, SysFileClose, then
// CommitReplacementFile; on any failure DiscardReplacementFile instead.
#pragma once

#include <cstddef>

#include "support/platform/sys_file.h"

// Room a caller gives for the name of the replacement file: the target's name plus 8 characters
// and a terminator.
inline constexpr size_t kReplacementNameExtra = 9;

// Permission bits of a replacement file unless the caller keeps an old file's: owner only.
inline constexpr unsigned kReplacementFilePermissions = 0600;

// Creates a new, empty file named `target` followed by ".~" and six random characters, in the
// same folder (so that the rename stays on one file system), opened close-on-exec for reading and
// writing; its name goes to tempName[0..tempNameSize). The file is mode 0600 unless the caller
// passes the permission bits of the file it replaces (a settings file the user made readable to
// others keeps them). Returns the cell; null when `target` is null or empty, the name does not fit
// (tempNameSize below the target's length + kReplacementNameExtra) or the system refuses (the
// folder is missing or not writable): nothing is created then and tempName holds an empty text
// (when it has room for one). Any thread.
SysFileCell* CreateReplacementFile(const char* target, char* tempName, size_t tempNameSize,
                                   unsigned permissions = kReplacementFilePermissions);

// Renames `tempName` over `target` in one step and syncs the folder, so the new name survives a
// crash. With `mayReplace` false the rename happens only while nothing has the target's name (a
// file that appeared since the caller chose a free name is never replaced). Returns true when the
// target now holds the new file (a failed folder sync is not reported: the rename itself has
// happened); false when the rename is refused (`target` is a folder, exists and may not be
// replaced, the names are null ...): the target is untouched and the temporary file still exists.
// Any thread.
bool CommitReplacementFile(const char* tempName, const char* target, bool mayReplace = true);

// Removes the temporary file (nothing for null or an empty name). Any thread.
void DiscardReplacementFile(const char* tempName);

// Removes the temporary files a replacement of `target` left behind when its writer died before
// the rename: regular files in the target's folder named `target` followed by ".~" and six
// letters or digits. Folders and every other name stay. REQUIRES: no replacement of `target` is
// under way (the caller holds the lock every writer of the file takes). Any thread.
void RemoveReplacementLeftovers(const char* target);
