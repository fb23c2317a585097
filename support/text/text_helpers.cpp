// Locale-free byte compares, searches, field splitting and integer digit conversions.
#include "support/text/text_helpers.h"

#include <cstring>

// Compares, searches and splits byte strings and converts integers to and from digits, with
// character classes fixed to ASCII ranges. The compare and search entry points forward to two
// templates whose kFold flag picks exact or case-folded matching at compile time. TextToLong and
// TextToInt64 share one parser and differ in the width of its accumulator. Int64ToText handles a
// decimal minus sign and leaves the digits to UInt64ToText. Nothing is kept between calls, and
// callers supply the output buffers.
bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

unsigned char AsciiToLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

unsigned char AsciiToUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

namespace {

int Sign(int d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

template <bool kFold>
int CompareBytesImpl(const void* a, size_t aLength, const void* b, size_t bLength) {
  // A null pointer counts as empty whatever length came with it, so the loop never reads through
  // it and null equals a zero-length string.
  if (a == nullptr) aLength = 0;
  if (b == nullptr) bLength = 0;
  const unsigned char* p = static_cast<const unsigned char*>(a);
  const unsigned char* q = static_cast<const unsigned char*>(b);
  size_t common = aLength < bLength ? aLength : bLength;
  for (size_t i = 0; i < common; ++i) {
    unsigned char x = kFold ? AsciiToLower(p[i]) : p[i];
    unsigned char y = kFold ? AsciiToLower(q[i]) : q[i];
    // The order differs from memcmp: 0xE9 reads as -23 and 'a' as 97, so 0xE9 sorts first.
    if (x != y) {
      // Signed byte order: 0x80..0xFF sort before 0x00..0x7F.
      return Sign(static_cast<int>(static_cast<signed char>(x)) -
                  static_cast<int>(static_cast<signed char>(y)));
    }
  }
  if (aLength == bLength) return 0;
  return aLength < bLength ? -1 : 1;
}

template <bool kFold>
int FindBytesImpl(const void* text, size_t textBytes, const void* pattern, size_t patternBytes,
                  size_t start) {
  // An empty pattern is reported as not found, rather than matching at start.
  if (text == nullptr || pattern == nullptr || patternBytes == 0 || start >= textBytes) {
    return -1;
  }
  // The subtraction cannot wrap because start < textBytes was checked above; start + patternBytes
  // could.
  if (patternBytes > textBytes - start) return -1;
  const unsigned char* t = static_cast<const unsigned char*>(text);
  const unsigned char* p = static_cast<const unsigned char*>(pattern);
  size_t last = textBytes - patternBytes;
  for (size_t pos = start; pos <= last; ++pos) {
    size_t i = 0;
    while (i < patternBytes &&
           (kFold ? AsciiToLower(t[pos + i]) == AsciiToLower(p[i]) : t[pos + i] == p[i])) {
      ++i;
    }
    // The offset counts from the beginning of text, not from start.
    if (i == patternBytes) return static_cast<int>(pos);
  }
  return -1;
}

// Reads [blanks][sign]digits into a wrapping unsigned accumulator of type U.
template <typename U>
U ParseWrapping(const char* text) {
  if (text == nullptr) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  U value = 0;
  while (IsAsciiDigit(*p)) {
    // Too many digits wrap instead of saturating: with a 32-bit U, "4294967297" gives 1.
    value = static_cast<U>(value * 10u + static_cast<U>(*p - '0'));
    ++p;
  }
  // Unsigned negation keeps the bit pattern the caller casts back: "-5" becomes 2^32 - 5, then -5
  // as int32_t. Text without digits gives 0.
  return negative ? static_cast<U>(0u - value) : value;
}

}  // namespace

int CompareBytes(const void* a, size_t aLength, const void* b, size_t bLength) {
  return CompareBytesImpl<false>(a, aLength, b, bLength);
}

int CompareBytesNoCase(const void* a, size_t aLength, const void* b, size_t bLength) {
  return CompareBytesImpl<true>(a, aLength, b, bLength);
}

int CompareNoCase(const char* a, const char* b) {
  return CompareBytesNoCase(a, a != nullptr ? std::strlen(a) : 0, b,
                            b != nullptr ? std::strlen(b) : 0);
}

int FindBytes(const void* text, size_t textBytes, const void* pattern, size_t patternBytes,
              size_t start) {
  return FindBytesImpl<false>(text, textBytes, pattern, patternBytes, start);
}

int FindBytesNoCase(const void* text, size_t textBytes, const void* pattern, size_t patternBytes,
                    size_t start) {
  return FindBytesImpl<true>(text, textBytes, pattern, patternBytes, start);
}

// Returns 1 when text is left over after kSplitMaxFields fields, which stay stored, otherwise 0.
// "a,,b" split at ',' gives three fields, the middle one empty; "a," gives one. Blanks are skipped
// only before the first field.
int SplitFields(const char* text, char fields[kSplitMaxFields][kSplitFieldSize], int* count,
                char delimiter) {
  int n = 0;
  if (text != nullptr) {
    const char* p = text;
    while (*p == ' ') ++p;
    while (*p != 0) {
      if (n == kSplitMaxFields) {
        *count = n;
        return 1;
      }
      int used = 0;
      while (*p != 0 && *p != delimiter) {
        // The last byte is kept for the terminator; scanning goes on past a full field so the next
        // one starts after its delimiter.
        if (used < kSplitFieldSize - 1) fields[n][used++] = *p;
        ++p;  // characters beyond 254 are dropped
      }
      fields[n][used] = 0;
      ++n;
      if (*p == 0) break;
      ++p;  // the delimiter; nothing after it starts no further field
    }
  }
  *count = n;
  return 0;
}

int ContainsNul(const void* data, size_t length) {
  if (data == nullptr) return 0;
  return std::memchr(data, 0, length) != nullptr ? 1 : 0;
}

int32_t TextToLong(const char* text) {
  return static_cast<int32_t>(ParseWrapping<uint32_t>(text));
}

int64_t TextToInt64(const char* text) {
  return static_cast<int64_t>(ParseWrapping<uint64_t>(text));
}

// The buffer must hold the digits and a terminator: up to 65 bytes in base 2.
char* UInt64ToText(char* buffer, uint64_t value, unsigned base) {
  if (buffer == nullptr || base < 2 || base > 36) return nullptr;
  size_t n = 0;
  // The body runs once even for 0, giving "0", so n - 1 below cannot wrap. Digits come out lowest
  // first: 26 in base 16 yields 'A', '1', reversed to "1A".
  do {
    unsigned digit = static_cast<unsigned>(value % base);
    buffer[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
    value /= base;
  } while (value != 0);
  buffer[n] = 0;
  for (size_t i = 0, j = n - 1; i < j; ++i, --j) {
    char t = buffer[i];
    buffer[i] = buffer[j];
    buffer[j] = t;
  }
  return buffer;
}

char* Int64ToText(char* buffer, int64_t value, unsigned base) {
  if (buffer == nullptr || base < 2 || base > 36) return nullptr;
  // Only base 10 writes a sign; other bases show the two's-complement bits, so -1 in base 16 is
  // sixteen F's.
  if (base == 10 && value < 0) {
    // Negate in unsigned arithmetic so INT64_MIN has a magnitude too.
    buffer[0] = '-';
    (void)UInt64ToText(buffer + 1, 0u - static_cast<uint64_t>(value), 10);  // base 10: no failure
    return buffer;
  }
  return UInt64ToText(buffer, static_cast<uint64_t>(value), base);
}
