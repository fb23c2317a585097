/*
 * Turns an error code into a fixed message by using the code's number as an index into a constant
 * table. The table holds no codes of its own, so the order of its strings must match the
 * enumerator values: position 7 belongs to kNotFound. A new code needs its string at the same
 * position and a higher kDiskFileErrorLast, which sets both the table's size and the upper bound
 * of the lookup.
 */
#include "support/files/disk_file_error.h"

namespace {

// Indexed by code; the wording (typos included) is what users and old logs already show.
const char* const kTexts[kDiskFileErrorLast + 1] = {
    "Disk file exception: No errors reported",
    "Disk file exception: Invalid error code",
    "Disk file exception: Buffer overflow",
    "Disk file exception: Error closing the file",
    "Disk file exception: A fatal error occurred while copying",
    "Disk file exception: Could not create the specified file",
    "Disk file exception: End of file error occurred",
    "Disk file exception: The file/directory does not exist",
    "Disk file exception: Error flushing the file buffers",
    "Disk file exception: An bad/invalid access mode was specified",
    "Disk file exception: File not ready (failed or closed file)",
    "Disk file exception: Cannot open the specified file",
    "Disk file exception: A fatal file read error occurred",
    "Disk file exception: Could remove the specified file",
    "Disk file exception: Could not rename the specified file",
    "Disk file exception: An error occurred during a seek operation",
    "Disk file exception: A fatal file write error occurred",
    "Disk file exception: Could not change directory",
    "Disk file exception: Could not create the specified directory",
    "Disk file exception: Could not remove the specified directory",
    "Disk file exception: Null pointer error",
    "Disk file exception: Bad or invalid file name",
    "Disk file exception: Invalid destination file name",
    "Disk file exception: Invalid source file name",
    "Disk file exception: Bad or invalid directory name",
    "Disk file exception: Invalid destination directory name",
    "Disk file exception: Invalid source directory name",
    "Disk file exception: File checksum error",
    "Disk file exception: Destination file checksum error",
    "Disk file exception: Source file checksum error",
    "Disk file exception: File already exists",
    "Disk file exception: Destination file already exists",
    "Disk file exception: Source file already exists",
    "Disk file exception: File length error",
    "Disk file exception: Destination file length error",
    "Disk file exception: Source file length error",
    "Disk file exception: Error reading file timestamp",
    "Disk file exception: Error reading destination file timestamp",
    "Disk file exception: Error reading source file timestamp",
    "Disk file exception: File not file",
    "Disk file exception: Destination file not found",
    "Disk file exception: Source file not found",
    "Disk file exception: Error setting file timestamp",
    "Disk file exception: Error setting destination file timestamp",
    "Disk file exception: Error setting source file timestamp",
};

}  // namespace

// The returned pointer comes straight from the table and nothing is allocated, so the caller must
// not free it and may keep it while the program runs.
const char* ErrorText(vqDiskFileError code) {
  int32_t index = static_cast<int32_t>(code);
  // A cast can put any int32_t into this enum, so both ends are checked: -1 and 45 would read
  // outside the array, while 44 is still the last valid entry.
  if (index < 0 || index > kDiskFileErrorLast) {
    index = static_cast<int32_t>(vqDiskFileError::kInvalidErrorCode);
  }
  // An array with fewer strings than its size still compiles and ends in null pointers, so raising
  // kDiskFileErrorLast without adding a string would make this return null.
  return kTexts[index];
}
