// Result codes of the cipher functions (sealed buffers, sealed records, cipher stream) and their
// texts. The numbers are stable: they appear in reports and logs.
#pragma once

enum class vqCipherError : int {
  kOk = 0,
  kPasswordTooShort = 2,      // fewer than kMinPasswordLength bytes
  kNoMemory = 3,              // no working copy could be had, or the sealed form does not fit
  kWrongPassword = 4,         // the stored password verifier differs
  kTagMismatch = 5,           // the tag (or a sealed record's verifier) differs
  kBadSaltLength = 7,         // sealed record: salt of the wrong length for its mode
  kBadKeyMaterial = 8,        // sealed record: key material not kKeyMaterialLength bytes
  kBadVerifierLength = 9,     // sealed record: verifier not 2 bytes
  kBadTagLength = 10,         // sealed record: tag not 10 bytes
  kBadMode = 11,              // mode or key size not supported
  kPasswordTooLong = 12,      // more than kMaxPasswordLength bytes
  kBufferTooShort = 14,       // sealed buffer cut short
  kNotStarted = 15,           // cipher stream not started
  kAlreadyStarted = 16,       // cipher stream already started
};

// "Clib exception error code 550" followed by the code in two digits, for codes 0 to 16; any other
// code gives the text of code 1. The text is static. Any thread may call it.
const char* CipherErrorName(int code);
inline const char* CipherErrorName(vqCipherError code) {
  return CipherErrorName(static_cast<int>(code));
}
