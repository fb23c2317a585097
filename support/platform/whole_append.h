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
  kRemoved,     // the file has no name any more (removed since it was opened): nothing was
                // written; the writer opens its name anew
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

// For the file `name` that this writer has just made, empty, by an exclusive create and holds
// open for appending in `cell`: appends its first bytes[0..length) as SysFileAppendWhole appends
// a piece, under the same lock, so that no other writer's piece is in the middle of them. Other
// writers that opened the file between its making and the lock may have put pieces into it
// already: the first bytes then come after them, behind `lineEnd`, never glued onto their end.
// When they cannot be written and the file is still empty, it is removed under the lock (while
// `name` still leads to it), so that nobody takes it for a file that has them; writers that had
// opened it find it removed at their next piece (kRemoved). A file with other writers' pieces
// in it stays. kWritten for nothing to write.
WholeAppend SysFileAppendFirstBytes(SysFileCell* cell, const char* name, const void* bytes,
                                    size_t length, const char* lineEnd, int lockWaitMs);
