// Opening a file that must be a regular one, for the platform layer's file calls.
#pragma once

// Opens `name` with `flags` (plus close-on-exec, mode 0600 when made) and keeps the descriptor only
// when it refers to a regular file; a FIFO is refused without blocking. -1 otherwise, with errno
// from the open when that failed.
int OpenRegularFile(const char* name, int flags);
