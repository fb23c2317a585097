// Low-level file layer: open, create, read, write, position, flush and close a file by a heap cell
// that holds its descriptor, with 64-bit positions.
//
// Invariants:
// 1. A cell exists only while its descriptor is open: the create and open functions return a cell
//    holding an open descriptor, or null; `SysFileClose` always frees the cell, even when close()
//    fails (the descriptor is gone on Linux either way, and a retry could close someone else's).
// 2. Every descriptor is opened close-on-exec, and only ever refers to a regular file: folders,
//    FIFOs and devices are refused at open (the open never blocks on a FIFO).
// 3. Files this layer creates get mode 0600 (they hold conversations, addresses and secrets).
// 4. Reads and writes loop on EINTR and short counts; a count below the length asked for means end
//    of file (read) or an error (both), and the caller decides whether that is a failure.
//
// Thread safety: the functions keep no state besides the cell. One cell may be used by one thread
// at a time; several cells (even on the same file) may be used by different threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

// The handle cell. Callers keep only the pointer; a null pointer means "no file".
struct SysFileCell {
  int fd;
  // The last SysFileWrite stopped short because the file system is full (or the user's quota
  // spent): ENOSPC or EDQUOT.
  bool writeFoundNoSpace = false;
};

// Seek origins (the `whence` of `SysFileSeek`).
enum SysFileWhence : int {
  kSysFileFromStart = 0,
  kSysFileFromCurrent = 1,
  kSysFileFromEnd = 2,
};

// Creates `name` for reading and writing, truncating an existing regular file to 0 bytes; a new
// file gets mode 0600. Returns the new cell, or null when `name` is null, names a folder, FIFO or
// device, or the system refuses (nothing is allocated then). Any thread.
SysFileCell* SysFileCreate(const char* name);

// Opens the existing regular file `name` read-only (`writable` 0) or for reading and writing
// (`writable` non-zero); the position is 0. Returns the new cell, or null when `name` is null or
// missing, is not a regular file, or the system refuses. Any thread.
SysFileCell* SysFileOpen(const char* name, int writable);

// Opens `name` for appending: every write lands whole at the end the file has at that moment,
// whatever other descriptors or processes wrote meanwhile (O_APPEND), so that several writers of
// one file (two instances sharing a log) never write over each other. When nothing of that name
// exists the file is made (mode 0600) already holding firstBytes[0..firstLength): they are written
// to a private file beside it (a replacement file, see replace_file.h), which is then renamed into
// place only while the name is free, so no other writer ever sees the file without them. On a file
// system that can neither rename without replacing nor link, the file is made by an exclusive
// create and the first bytes appended under the file's lock (SysFileAppendFirstBytes): after
// `lineEnd` (null: nothing) when another writer's pieces came in first, and a file they cannot be
// written to is removed again while it is empty. Private files that makers killed before their
// rename left are removed first (a live maker's stay). `*created` (when not null) is set to true
// when this call made the file it returns; when another writer made it first, this one appends to
// that file. A file that exists is never truncated. Returns the new cell, or null (`*created`
// false) when `name` is null, is not a regular file, or the system refuses. Any thread.
SysFileCell* SysFileOpenAppend(const char* name, const void* firstBytes, size_t firstLength,
                               const char* lineEnd, bool* created);

// Closes the descriptor and frees the cell. Returns 0 on success or for a null cell; 1 when close()
// reports an error (the cell is freed all the same and must not be used again: the descriptor is
// released by the system even when close() fails). The thread that owns the cell.
int SysFileClose(SysFileCell* cell);

// Forces written data to the disk (fsync). Returns 0 on success or for a null cell, 1 when the
// system reports an error. The thread that owns the cell.
int SysFileFlush(SysFileCell* cell);

// Reads up to `length` bytes at the current position into `buffer`, looping on EINTR and short
// reads until `length` bytes are read, end of file is reached or an error occurs; the position
// advances by the bytes read. Returns the bytes read: `length` normally, fewer at end of file or on
// an error after some bytes, 0 on an error before any byte, at end of file, for a null cell or a
// null buffer. REQUIRES: `buffer` has room for `length` bytes. The thread that owns the cell.
size_t SysFileRead(SysFileCell* cell, void* buffer, size_t length);

// Writes `length` bytes from `buffer` at the current position, looping on EINTR and short writes;
// the position advances by the bytes written. Returns the bytes written: `length` on success, fewer
// when the system refused the rest (for example a full disk: the cell's writeFoundNoSpace then
// says so), 0 for a null cell or null buffer. The thread that owns the cell.
size_t SysFileWrite(SysFileCell* cell, const void* buffer, size_t length);

// Moves the position by `offset` from the origin `whence` (0 start, 1 current, 2 end); a position
// past the end is allowed (a later write leaves a hole). Returns the new position; -1 for a null
// cell, a `whence` other than 0, 1 and 2, or a resulting position below 0 (the position is then
// unchanged). The thread that owns the cell.
int64_t SysFileSeek(SysFileCell* cell, int64_t offset, int whence);

// Returns the current position; -1 for a null cell or when the system cannot tell it.
// The thread that owns the cell.
int64_t SysFileTell(SysFileCell* cell);

// Returns 1 when `name` is a regular file, or when its status cannot be read for a reason other
// than its absence (so that a passing failure never makes a caller create, and truncate, a file
// that is there); 0 when nothing of that name exists (or a path component is not a folder), when it
// is a folder, FIFO or device, or when `name` is null. Any thread.
int SysFileExists(const char* name);

// Returns the length in bytes of the regular file `name`; -1 when `name` is null, missing, not a
// regular file, cannot be opened for reading or its status cannot be read. Any thread.
int64_t SysFileLength(const char* name);
