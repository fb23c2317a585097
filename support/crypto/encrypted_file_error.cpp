/*
 * Turns a failure code into its fixed text and joins that text with a detail into one message.
 * ErrorText picks the text and FormatEncryptedFileMessage decides which of the two parts comes
 * first. No separator is added between them, so the blanks, commas and line break at the ends of
 * the texts are part of the result. Neither function keeps any state.
 */
#include "support/crypto/encrypted_file_error.h"

#include "support/text/vq_string.h"

const char* ErrorText(vqEncryptedFileError code) {
  using E = vqEncryptedFileError;
  // Without a default label, a compiler that checks enum switches can report a new code that has
  // no text. A value cast from outside the enum matches no case and reaches the return at the end.
  switch (code) {
    case E::kNone: return "";
    case E::kNoInputName: return "No input file is open";
    case E::kNoCache: return "No cache buffers available";
    case E::kCryptInit: return "Crypt init error, ";
    case E::kHeaderCrypt: return "HDR crypt error, ";
    case E::kNameTooLong: return "File name too long for header ";
    case E::kOpenOutput: return "Error opening ";
    case E::kHeaderWrite: return "Fatal HDR write error ";
    case E::kSizeWrite: return "Fatal buf size write error ";
    case E::kSaltWrite: return "Fatal salt write error ";
    case E::kVerifierWrite: return "Fatal verifier write error ";
    case E::kMacWrite: return "Fatal MAC write error ";
    case E::kSyncOutput: return "Fatal file sync error ";
    case E::kReplaceOutput: return "Error replacing ";
    case E::kWriteNoMemory: return "File write error system out of memory";
    case E::kBufferCrypt: return "File buf crypt error, ";
    case E::kOutputNotReady: return " file not ready for writing";
    case E::kBufferWrite: return "Fatal file buf write error ";
    case E::kInputNotReady: return " file not ready for reading";
    case E::kReadFailed: return "Fatal read error ";
    case E::kNullInputName: return "Null input file name";
    case E::kOpenInput: return "Error opening ";
    case E::kZeroLength: return "Zero file length ";
    case E::kBadLength: return "Bad file length";
    case E::kHeaderRead: return "Error reading file header";
    // The same empty text as kNone, so an empty message does not prove success; the code has to be
    // tested.
    case E::kOldVersion: return "";
    case E::kBadVersion: return "Bad file version";
    case E::kBadCheckword: return "Corrupt file bad checkword";
    case E::kIncomplete: return "Incomplete or corrupt file";
    case E::kInvalidHeader: return "Invalid file header";
    case E::kNameRead: return "Error reading encrypted file name";
    case E::kNameDecrypt: return "Decrypt file name error, \n";
    case E::kSizeRead: return "Error reading embedded buf size";
    case E::kSaltRead: return "Error reading embedded salt";
    case E::kVerifierRead: return "Error reading embedded verifier";
    case E::kDecryptInit: return "Decrypt init error, ";
    case E::kReadNoMemory: return "File read error system out of memory";
    case E::kDataRead: return "Fatal file buf read error";
    case E::kMacRead: return "Fatal file MAC read error";
    case E::kInvalidMac: return "Invalid MAC value";
    case E::kMacMismatch: return "File MAC check error, ";
  }
  return "Unknown error";
}

// The message is emptied before the detail is read, so the detail must not point into the
// message's own text.
void FormatEncryptedFileMessage(vqEncryptedFileError code, const char* detail,
                                vqString* message) {
  *message << vqClear;
  const char* text = ErrorText(code);
  const char* rest = detail != nullptr ? detail : "";
  // With the detail "a.enc", kOutputNotReady gives "a.enc file not ready for writing", while
  // kOpenOutput gives "Error opening a.enc".
  if (code == vqEncryptedFileError::kOutputNotReady ||
      code == vqEncryptedFileError::kInputNotReady) {
    *message << rest << text;
  } else {
    *message << text << rest;
  }
}
