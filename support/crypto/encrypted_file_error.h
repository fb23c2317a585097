// Failure codes of vqEncryptedFile and their message texts. The object keeps the code of its last
// failure and a message made of the code's text and, for most codes, a detail (a file name or a
// cipher result name); FormatEncryptedFileMessage builds it. The texts are shown to the user and
// written to the log as they are (trailing blanks included).
#pragma once

#include <cstdint>

class vqString;

enum class vqEncryptedFileError : int32_t {
  kNone = 0,
  // Writing
  kNoInputName,          // "No input file is open"
  kNoCache,              // "No cache buffers available"
  kCryptInit,            // "Crypt init error, " + cipher result name
  kHeaderCrypt,          // "HDR crypt error, " + cipher result name
  kNameTooLong,          // "File name too long for header " + input name
  kOpenOutput,           // "Error opening " + output name
  kHeaderWrite,          // "Fatal HDR write error " + output name
  kSizeWrite,            // "Fatal buf size write error " + output name
  kSaltWrite,            // "Fatal salt write error " + output name
  kVerifierWrite,        // "Fatal verifier write error " + output name
  kMacWrite,             // "Fatal MAC write error " + output name
  kSyncOutput,           // "Fatal file sync error " + output name
  kReplaceOutput,        // "Error replacing " + output name
  kWriteNoMemory,        // "File write error system out of memory"
  kBufferCrypt,          // "File buf crypt error, " + cipher result name
  kOutputNotReady,       // output name + " file not ready for writing"
  kBufferWrite,          // "Fatal file buf write error " + output name
  // Reading
  kInputNotReady,        // input name + " file not ready for reading"
  kReadFailed,           // "Fatal read error " + input name
  kNullInputName,        // "Null input file name"
  kOpenInput,            // "Error opening " + input name
  kZeroLength,           // "Zero file length " + input name
  kBadLength,            // "Bad file length"
  kHeaderRead,           // "Error reading file header"
  kOldVersion,           // version 1001: refused with an empty message
  kBadVersion,           // "Bad file version"
  kBadCheckword,         // "Corrupt file bad checkword"
  kIncomplete,           // "Incomplete or corrupt file"
  kInvalidHeader,        // "Invalid file header"
  kNameRead,             // "Error reading encrypted file name"
  kNameDecrypt,          // "Decrypt file name error, " "\n" + cipher result name
  kSizeRead,             // "Error reading embedded buf size"
  kSaltRead,             // "Error reading embedded salt"
  kVerifierRead,         // "Error reading embedded verifier"
  kDecryptInit,          // "Decrypt init error, " + cipher result name
  kReadNoMemory,         // "File read error system out of memory"
  kDataRead,             // "Fatal file buf read error"
  kMacRead,              // "Fatal file MAC read error"
  kInvalidMac,           // "Invalid MAC value"
  kMacMismatch,          // "File MAC check error, " + cipher result name
};

// The fixed text of `code` (for kOutputNotReady and kInputNotReady the part after the name; for
// kNone and kOldVersion the empty text; for a value outside the table "Unknown error"). Never null;
// the text is static. Any thread.
const char* ErrorText(vqEncryptedFileError code);

// Empties `message` and writes the whole message of `code` with its detail: the code's text
// followed by the detail, except for kOutputNotReady and kInputNotReady, where the detail (the file
// name) comes first. A null detail counts as empty. Any thread (on its own `message`).
void FormatEncryptedFileMessage(vqEncryptedFileError code, const char* detail, vqString* message);
