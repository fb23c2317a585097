// Free text helpers on plain byte arrays: byte-wise compares and searches, field splitting and
// the digit conversions of 32- and 64-bit integers.
//
// Everything here is locale-free: character classes and case folding are ASCII only and work on
// unsigned char, so results (and stored key order) are the same on every machine whatever the
// process locale says. Every function may be called from any thread; none keeps state.
#ifndef QUORIN_SUPPORT_TEXT_TEXT_HELPERS_H
#define QUORIN_SUPPORT_TEXT_TEXT_HELPERS_H

#include <cstddef>
#include <cstdint>

// SplitFields fills at most this many rows of kSplitFieldSize bytes each.
inline constexpr int kSplitMaxFields = 255;
inline constexpr int kSplitFieldSize = 255;  // 254 characters and the terminator

// Room UInt64ToText/Int64ToText need: 64 binary digits, a sign and the terminator.
inline constexpr size_t kInt64TextSize = 66;

// ASCII character classes and case folding; bytes 0x80..0xFF are never letters or space.
bool IsAsciiSpace(unsigned char c);   // ' ', \t, \n, \v, \f, \r
bool IsAsciiDigit(unsigned char c);   // '0'..'9'
unsigned char AsciiToLower(unsigned char c);
unsigned char AsciiToUpper(unsigned char c);

// Compares a[0..aLength) with b[0..bLength) byte by byte as SIGNED 8-bit values, so bytes
// 0x80..0xFF order before 0x00..0x7F (stored orders rely on this). On a common prefix the shorter
// is smaller. A null pointer counts as an empty array. Returns -1, 0 or 1.
int CompareBytes(const void* a, size_t aLength, const void* b, size_t bLength);

// As CompareBytes after ASCII lower-casing each byte.
int CompareBytesNoCase(const void* a, size_t aLength, const void* b, size_t bLength);

// CompareBytesNoCase over two whole zero-terminated texts (null = empty); 0 = equal.
int CompareNoCase(const char* a, const char* b);

// Position of the first match of pattern[0..patternBytes) lying wholly inside
// text[0..textBytes) at or after start; -1 when there is none, for a null text or pattern, an
// empty pattern, or start >= textBytes. REQUIRES: textBytes <= INT32_MAX.
int FindBytes(const void* text, size_t textBytes, const void* pattern, size_t patternBytes,
              size_t start);

// As FindBytes with both sides ASCII lower-cased.
int FindBytesNoCase(const void* text, size_t textBytes, const void* pattern, size_t patternBytes,
                    size_t start);

// Splits a zero-terminated text into fields: skips leading ' ' characters, then cuts at every
// delimiter into zero-terminated rows of at most 254 characters. Two delimiters in a row give an
// empty field; a delimiter at the very end starts no further field; blanks after a delimiter
// belong to the next field. The part of a field beyond 254 characters is dropped (the next field
// starts after the next delimiter). An empty or null text gives count 0.
// Returns 0 on success; 1 when a 256th field would begin (count 255, the rows filled so far stay).
// `count` is always written. REQUIRES: fields has kSplitMaxFields rows.
[[nodiscard]] int SplitFields(const char* text, char fields[kSplitMaxFields][kSplitFieldSize],
                              int* count, char delimiter);

// 1 when any of data[0..length) is a zero byte, else 0 (also for null data).
int ContainsNul(const void* data, size_t length);

// Skip ' ' blanks, accept one '+' or '-', then read decimal digits up to the first non-digit.
// Out-of-range values wrap modulo 2^32 (TextToLong) or 2^64 (TextToInt64), as a fixed-width
// accumulator would, without undefined behaviour. A null text or no digits give 0.
int32_t TextToLong(const char* text);
int64_t TextToInt64(const char* text);

// Writes the digits of value in base 2..36 ('0'..'9', then 'A'..'Z'), most significant first,
// zero-terminated, into buffer and returns buffer. Zero gives "0". Returns null (buffer untouched)
// for a null buffer or a base outside 2..36. REQUIRES: buffer holds kInt64TextSize bytes.
[[nodiscard]] char* UInt64ToText(char* buffer, uint64_t value, unsigned base);

// As UInt64ToText; in base 10 a negative value gives '-' and its magnitude (INT64_MIN included);
// in other bases a negative value shows its two's-complement bits as an unsigned number.
[[nodiscard]] char* Int64ToText(char* buffer, int64_t value, unsigned base);

#endif  // QUORIN_SUPPORT_TEXT_TEXT_HELPERS_H
