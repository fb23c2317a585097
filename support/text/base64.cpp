/*
 * Encodes bytes as Base64 text and turns an escaped, NUL-terminated string into the Base64 of its
 * plain bytes. UnescapeAndBase64 unescapes into a scratch block, sizes the result with
 * Base64EncodedLength, fills it through Base64Encode and wipes the scratch block. Base64Encode
 * calls the same length function, so the size allocated and the size checked agree.
 */
#include "support/text/base64.h"

#include <cstring>
#include <new>

#include "support/platform/wipe_secret.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the unescaped bytes of `text` to `out` and returns their number. The result is never
// longer than the text, so `out` needs strlen(text) bytes at most.
size_t Unescape(const char* text, uint8_t* out) {
  size_t count = 0;
  const char* p = text;
  while (*p != '\0') {
    if (*p != '\\') {
      out[count++] = static_cast<uint8_t>(*p++);
      continue;
    }
    ++p;  // past the backslash
    const char c = *p;
    if (c == '\0') break;  // a trailing backslash ends the text
    // p[2] is read only after p[1] proved to be a digit, so the test stops at the terminator. The
    // first digit is 0, so the value is at most 077 = 63 and fits one byte: "\012" gives 10.
    if (c == '0' && IsDecimalDigit(p[1]) && IsDecimalDigit(p[2])) {
      // Three characters read as octal; a digit 8 or 9 ends the number where it stands.
      unsigned value = 0;
      for (int i = 0; i < 3 && p[i] <= '7'; ++i) {
        value = value * 8 + static_cast<unsigned>(p[i] - '0');
      }
      out[count++] = static_cast<uint8_t>(value);
      // All three characters are consumed even when the loop stopped early: "\019" gives 1 and the
      // 9 is dropped.
      p += 3;
      continue;
    }
    switch (c) {
      case '0': out[count++] = 0; break;
      case 'n': out[count++] = '\n'; break;
      case 't': out[count++] = '\t'; break;
      default: out[count++] = static_cast<uint8_t>(c); break;
    }
    ++p;
  }
  return count;
}

}  // namespace

const char* ErrorText(vqBase64Error code) {
  switch (code) {
    case vqBase64Error::kOk: return "success";
    case vqBase64Error::kOutputTooSmall: return "output buffer too small for the Base64 text";
    case vqBase64Error::kInputTooLong: return "input too long to Base64-encode";
  }
  return "unknown Base64 error";
}

bool Base64EncodedLength(size_t length, size_t* encoded) {
  // Rounds up without forming length + 2, which could wrap: 4 bytes make 1 + 1 = 2 groups, so 8
  // characters.
  const size_t groups = length / 3 + (length % 3 != 0 ? 1 : 0);
  if (groups > SIZE_MAX / 4) {
    *encoded = 0;
    return false;
  }
  *encoded = groups * 4;
  return true;
}

vqBase64Error Base64Encode(std::span<const uint8_t> data, std::span<char> output,
                           size_t* encoded_length) {
  size_t needed = 0;
  const bool fits = Base64EncodedLength(data.size(), &needed);
  if (encoded_length != nullptr) *encoded_length = needed;
  if (!fits) return vqBase64Error::kInputTooLong;
  if (output.size() < needed) return vqBase64Error::kOutputTooSmall;

  const uint8_t* in = data.data();
  char* out = output.data();
  size_t left = data.size();
  while (left >= 3) {
    const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    out[0] = kAlphabet[(v >> 18) & 63];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = kAlphabet[v & 63];
    in += 3;
    out += 4;
    left -= 3;
  }
  // One or two bytes remain; the missing ones count as zero bits. The single byte 0x4D gives v =
  // 0x4D0000, indices 19 and 16, hence "TQ==".
  if (left > 0) {
    const uint32_t v = (uint32_t{in[0]} << 16) | (left == 2 ? uint32_t{in[1]} << 8 : 0);
    out[0] = kAlphabet[(v >> 18) & 63];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = left == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
  if (output.size() > needed) output[needed] = '\0';
  return vqBase64Error::kOk;
}

std::unique_ptr<char[]> UnescapeAndBase64(const char* text) {
  const size_t text_length = std::strlen(text);
  // Unescaping never lengthens the text; the +1 keeps the allocation non-empty.
  std::unique_ptr<uint8_t[]> plain(new (std::nothrow) uint8_t[text_length + 1]);
  if (!plain) return nullptr;
  const size_t count = Unescape(text, plain.get());

  std::unique_ptr<char[]> result;
  size_t encoded = 0;
  // The second test keeps encoded + 1, the room for the NUL, from wrapping to 0.
  if (Base64EncodedLength(count, &encoded) && encoded < SIZE_MAX) {
    result.reset(new (std::nothrow) char[encoded + 1]());
    if (result && Base64Encode(std::span<const uint8_t>(plain.get(), count),
                               std::span<char>(result.get(), encoded + 1),
                               nullptr) != vqBase64Error::kOk) {
      result.reset();
    }
  }
  // Reached whether or not a result was made; covers the whole allocation, not just the count
  // bytes in use.
  WipeSecret(plain.get(), text_length + 1);
  return result;
}
