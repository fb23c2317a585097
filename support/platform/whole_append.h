// Appending a piece to a file that several writers share (the log of every running instance)
// whole or not at all: a disk that fills in the middle of a piece must not leave its first bytes
// behind, to be followed later by the whole piece again.
//
// Every writer that appends this way takes the file's own lock for the piece, so the length it
// notes before writing is still the file's end when it cuts a short write back to it, and no
// other writer's piece is ever cut.
//
// Thread safety: the thread that owns the cell.
#pragma once

#include <cstddef>

#include "support/platform/sys_file.h"

enum class WholeAppend {
  kWritten,     // all of the piece is at the end of the file
  kNotWritten,  // the system refused it (a full disk): the file is as it was before
  kBusy,        // another writer held the lock for the whole wait: nothing was written
  kPartLeft,    // refused, and the end could not be put back: a part of the piece stays
};

// Appends buffer[0..length) to the file open for appending in `cell` (SysFileOpenAppend), under
// an exclusive lock of that open file (FileLock::LockOpenFile) taken for this piece alone and
// waited for at most `lockWaitMs` milliseconds. When the write stops short, the file is cut back
// to the length it had before it. On a file system without locks the piece is appended all the
// same, and a short write is cut back only while no other writer has added to the file since.
// kNotWritten also for a null cell or buffer, or a file that cannot be locked for another reason.
// Nothing to write (length 0) is kWritten.
WholeAppend SysFileAppendWhole(SysFileCell* cell, const void* buffer, size_t length,
                               int lockWaitMs);
