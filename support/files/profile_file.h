// Whole-file reading and replacing for the configuration file.
#pragma once

#include <cstdint>

#include "support/text/byte_buffer.h"

// Reads the whole existing regular file `path` into `contents`. True on success; false when it
// cannot be opened or read, or is larger than `maxBytes` (`contents` is then unchanged).
// Any thread.
[[nodiscard]] bool ReadSettingsFile(const char* path, uint32_t maxBytes, vqByteBuffer* contents);

// Replaces the contents of the existing file `path` with data[0..length): the bytes go into a new
// file in the same folder as the real file (a symbolic link is followed, and stays a link), which
// is given the old file's permission bits, forced to disk and renamed over the old one. True on
// success; false with the old file untouched and no temporary file left otherwise. Any thread.
[[nodiscard]] bool ReplaceSettingsFile(const char* path, const uint8_t* data, uint32_t length);

// Removes the temporary files that rewrites of `path` (of the real file a link leads to) left
// when their writers died before the rename (RemoveReplacementLeftovers). REQUIRES: the caller
// holds the file's lock, so no rewrite is under way. Any thread.
void RemoveSettingsFileLeftovers(const char* path);
