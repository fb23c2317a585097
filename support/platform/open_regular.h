// Opening a file that must be a regular one, for the platform layer's file calls.
#pragma once

// Opens `name` with `flags` (plus close-on-exec, mode 0600 when made) and keeps the descriptor only
// when it refers to a regular file; a FIFO is refused without blocking. -1 otherwise, with errno
// from the open when that failed. The At form takes a relative `name` from the folder `folderFd`.
int OpenRegularFile(const char* name, int flags);
int OpenRegularFileAt(int folderFd, const char* name, int flags);

// Opens the folder that holds `path` (the working folder for a bare name) with `flags` plus
// O_DIRECTORY and close-on-exec; -1 when it cannot.
int OpenParentFolder(const char* path, int flags);
