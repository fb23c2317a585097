// Error codes of vqDiskFile and their texts. The numbers are kept as they are: a file's last error
// is shown to the user and written to the log by number and text.
#pragma once

#include <cstdint>

enum class vqDiskFileError : int32_t {
  kNone = 0,
  kInvalidErrorCode = 1,
  kBufferOverflow = 2,
  kCloseFailed = 3,
  kCopyFailed = 4,
  kCreateFailed = 5,
  kEndOfFile = 6,
  kNotFound = 7,
  kFlushFailed = 8,
  kBadAccessMode = 9,
  kNotReady = 10,
  kOpenFailed = 11,
  kReadFailed = 12,
  kRemoveFailed = 13,
  kRenameFailed = 14,
  kSeekFailed = 15,
  kWriteFailed = 16,
  kChangeDirectoryFailed = 17,
  kMakeDirectoryFailed = 18,
  kRemoveDirectoryFailed = 19,
  kNullPointer = 20,
  kBadFileName = 21,
  kBadDestinationFileName = 22,
  kBadSourceFileName = 23,
  kBadDirectoryName = 24,
  kBadDestinationDirectoryName = 25,
  kBadSourceDirectoryName = 26,
  kChecksum = 27,
  kDestinationChecksum = 28,
  kSourceChecksum = 29,
  kFileExists = 30,
  kDestinationExists = 31,
  kSourceExists = 32,
  kLength = 33,
  kDestinationLength = 34,
  kSourceLength = 35,
  kReadTimestamp = 36,
  kReadDestinationTimestamp = 37,
  kReadSourceTimestamp = 38,
  kNotAFile = 39,
  kDestinationNotFound = 40,
  kSourceNotFound = 41,
  kSetTimestamp = 42,
  kSetDestinationTimestamp = 43,
  kSetSourceTimestamp = 44,
};

// Highest code that has a text.
inline constexpr int32_t kDiskFileErrorLast = 44;

// The text of `code`, "Disk file exception: ..."; a code outside 0..44 gives the text of
// kInvalidErrorCode. Never null; the text is static. Any thread.
const char* ErrorText(vqDiskFileError code);
