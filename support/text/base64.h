// Base64 (standard alphabet, '=' padding, no line breaks) for the SMTP AUTH LOGIN exchange, and
// the escape-undoing encoder the mail thread applies to the configured user name and password.
//
// Thread safety: no shared state; every function may be called from any thread.
#ifndef QUORIN_SUPPORT_TEXT_BASE64_H_
#define QUORIN_SUPPORT_TEXT_BASE64_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

enum class vqBase64Error : int {
  kOk = 0,
  kOutputTooSmall = -2,  // the output cannot hold the encoded text
  kInputTooLong = -3,    // the encoded length would not fit in a size_t
};

// A static English text for the code; "unknown Base64 error" for a value outside the enum.
// Any thread may call it.
const char* ErrorText(vqBase64Error code);

// Stores 4 * ceil(length / 3), the length of the encoded text without terminator, in *encoded and
// returns true; returns false (and stores 0) when that number does not fit in a size_t.
[[nodiscard]] bool Base64EncodedLength(size_t length, size_t* encoded);

// Encodes `data` into `output`.
// - The encoded length is stored in *encoded_length (when not null) before anything else.
// - kOk: output[0 .. encoded length) holds the text; a terminating NUL follows only when the output
//   is larger than the encoded length.
// - kOutputTooSmall: the output is smaller than the encoded length; nothing was written to it.
// - kInputTooLong: the encoded length overflows; *encoded_length is 0 and nothing was written.
[[nodiscard]] vqBase64Error Base64Encode(std::span<const uint8_t> data, std::span<char> output,
                                         size_t* encoded_length);

// Undoes the backslash escapes of a configured credential and returns the Base64 text of the
// resulting bytes, NUL-terminated, in a new zeroed block of 4 * ceil(count / 3) + 1 bytes.
// Escapes: "\0" with two decimal digits after it reads those three characters as an octal number
// (a digit 8 or 9 ends the number early) giving one byte; "\0" otherwise a zero byte; "\n" line
// feed; "\t" tab; a backslash before any other character gives that character; a backslash at the
// very end contributes nothing. Every other character is copied.
// `text` is NUL-terminated and left unchanged (the caller keeps its stored credential whole, so
// every later mail sends the same login). The unescaped working copy is wiped before return.
// Returns null when no memory can be had or the size overflows. The block belongs to the caller,
// who should wipe it once sent: it holds the credential in a readily decoded form.
// REQUIRES: text is not null.
[[nodiscard]] std::unique_ptr<char[]> UnescapeAndBase64(const char* text);

#endif  // QUORIN_SUPPORT_TEXT_BASE64_H_
