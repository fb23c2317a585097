// Queries and small changes on files and folders by path: existence and kind, access rights,
// attributes, times, 64-bit sizes, free disk space, making a whole folder path and removing a file.
//
// Paths are zero-terminated texts with '/' as the separator. Every query clears its outputs first
// and hands back results only on success; a null path is a failure, never a crash. Nothing here
// blocks on a FIFO. Every function may be called from any thread; none keeps state.
#pragma once

#include <cstdint>

// True when an entry of that name exists (file, folder or other) and its status can be read.
bool FileExists(const char* path);

// True when the path exists and is a folder.
bool IsDirectory(const char* path);

// True when the path exists and is a regular file (folders, FIFOs and devices are not).
bool IsRegularFile(const char* path);

// True when the text has at least 2 characters and begins with two backslashes: the network path
// form of names that come from elsewhere (a peer, an old configuration).
bool IsUncPath(const char* path);

// When the second character is ':', stores the first in `letter` and returns 1; else stores 0 and
// returns 0 (also for a null or short path). `letter` may be null.
int GetDriveLetter(const char* path, char* letter);

// Replaces every '/' by '\\' in place (nothing for null). Used on names that arrive from a peer,
// so that both separators count when the base name is taken.
void ToBackslashes(char* path);

// What the calling process may do with `path`. All outputs 0 first (null outputs are skipped).
// - missing path: returns 0, exists stays 0;
// - status or rights unreadable: returns -1, all outputs 0;
// - otherwise exists 1 and returns 0; for a folder the rights come from its permission bits; for
//   anything else canRead and canWrite are confirmed by opening it for reading and for update,
//   so a FIFO or device reads as neither readable nor writable. isExecutable: see GetFileRights.
[[nodiscard]] int GetFileAccess(const char* path, char* exists, char* canWrite, char* canRead,
                                char* isExecutable);
// The same without the executable flag.
[[nodiscard]] int GetFileAccess(const char* path, char* exists, char* canWrite, char* canRead);

// The rights the permission bits give the calling process: canRead, canWrite, and isExecutable
// for an entry that is not a folder and may be executed. Returns 0; -1 with all outputs 0 when the
// path is null or not found. Null outputs are skipped.
[[nodiscard]] int GetFileRights(const char* path, char* canRead, char* canWrite,
                                char* isExecutable);

// Attribute flags: readOnly = the calling process may not write it; system = neither a regular
// file nor a folder (FIFO, device, socket); hidden = its base name begins with '.'; archive is
// always 0 (no such attribute here). Returns 0; -1 with all outputs 0 when nothing is found.
[[nodiscard]] int GetFileAttributeFlags(const char* path, char* readOnly, char* system,
                                        char* hidden, char* archive);

// The last access, last write and creation times (seconds since 1970; the creation time is the
// last status change where the file system keeps no birth time). Returns 0; -1 with all outputs 0
// when the path is null or nothing is found.
[[nodiscard]] int GetFileTimes(const char* path, int64_t* accessTime, int64_t* writeTime,
                               int64_t* createTime);

// The size in bytes of the regular file `path`; -1 when it is missing, not a regular file or its
// status cannot be read.
int64_t GetFileSize64(const char* path);

// Byte counts of the file system holding `root`: freeBytes = what this process can still use
// (without space reserved for the administrator), totalBytes = its size, usedBytes = the space
// files take. Returns 0; -1 with all outputs 0 on failure.
[[nodiscard]] int GetDiskSpace(const char* root, int64_t* freeBytes, int64_t* totalBytes,
                               int64_t* usedBytes);

// Creates every missing folder of `path` (mode 0700), absolute or relative, walking its '/'
// separators; repeated and trailing separators are ignored. The caller's text is not changed.
// Returns 0 when the path is a folder at the end (it existed or every creation succeeded); 1 when
// the path is null or empty, a folder cannot be created, or a component (or the path itself) is
// something other than a folder. On failure the folders made so far are left in place.
[[nodiscard]] int MakeDirectoryPath(const char* path);

// Removes the file `path` (a symbolic link itself, not its target); a folder is never removed.
// Returns 0 when an entry was removed; 1 when it is missing, is a folder or cannot be removed.
[[nodiscard]] int RemoveFile(const char* path);
