// What an open file is, asked of its descriptor rather than of a path: the answer is about the
// file that was opened, whatever the path names by the time it is read.
//
// Thread safety: the thread that owns the cell; nothing here keeps state.
#pragma once

#include "support/platform/sys_file.h"

// True when the cell's descriptor was opened for appending, so that every write lands at the end
// the file has at that moment (SysFileOpenAppend). False for a null cell, for any other mode, and
// when the system cannot tell.
bool SysFileAppends(const SysFileCell* cell);

// True when the open file belongs to the user the program runs as (its effective user) and
// neither the file's group nor others may write to it: no other account can have put its
// contents there. False for a null cell, for any other owner or write permission, and when the
// file's status cannot be read.
bool SysFileBelongsToUserAlone(const SysFileCell* cell);
