// vqString number streaming, grouped and short counts, and text-to-number reads. All of it is
// locale-free: digits come from our own conversions and std::to_chars, never from printf.
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>

#include "support/text/text_helpers.h"
#include "support/text/vq_string.h"

namespace {

// Appends text[0..length) (length > 0, at most kInt64TextSize + 8) padded on the left with `fill`
// to `width` characters, in one edit: when memory runs out nothing is appended. With signFirst a
// leading '-' stays in front of the fill (-5 in width 4 with '0' is -005, not 00-5). Returns the
// bytes appended, 0 on failure.
uint32_t AppendField(vqString& s, const char* text, size_t length, int width, char fill,
                     bool signFirst) {
  char field[INT8_MAX + kInt64TextSize + 8];  // the widest field a width can ask for
  size_t n = 0;
  const size_t pad =
      width > 0 && length < static_cast<size_t>(width) ? static_cast<size_t>(width) - length : 0;
  if (signFirst && pad > 0 && text[0] == '-') {
    field[n++] = '-';
    ++text;
    --length;
  }
  std::memset(field + n, fill, pad);
  n += pad;
  std::memcpy(field + n, text, length);
  n += length;
  return s.Append(field, static_cast<uint32_t>(n));
}

// Removes trailing '0' after a decimal point, then a bare point. Returns the new length.
size_t StripDecimals(char* text, size_t n) {
  if (std::memchr(text, '.', n) == nullptr) return n;
  while (n > 0 && text[n - 1] == '0') --n;
  if (n > 0 && text[n - 1] == '.') --n;
  text[n] = 0;
  return n;
}

// value / unit with two decimals, rounded as "%.2f" of the double quotient rounds.
size_t FormatQuotient2(char* out, size_t size, uint64_t value, double unit) {
  std::to_chars_result r = std::to_chars(out, out + size - 1, static_cast<double>(value) / unit,
                                         std::chars_format::fixed, 2);
  *r.ptr = 0;
  return static_cast<size_t>(r.ptr - out);
}

// value / unit, a point, and the first three of the remainder's `digits` digits (truncated).
size_t FormatQuotient3(char* out, uint64_t value, uint64_t unit, size_t digits) {
  (void)UInt64ToText(out, value / unit, 10);  // base 10 fails never, here and below
  size_t n = std::strlen(out);
  char remainder[kInt64TextSize];
  (void)UInt64ToText(remainder, value % unit, 10);
  size_t r = std::strlen(remainder);
  out[n++] = '.';
  // Leading zeros up to the unit's digit count, then keep only the first three digits.
  for (size_t i = 0; i < 3; ++i) {
    size_t zeros = digits - r;
    out[n++] = i < zeros ? '0' : remainder[i - zeros];
  }
  out[n] = 0;
  return n;
}

}  // namespace

vqString& vqString::AppendPadded(const char* digits) {
  // A stream cannot report: when memory runs out the number is not appended at all.
  (void)AppendField(*this, digits, std::strlen(digits), width_, static_cast<char>(fill_),
                    fill_ == '0');
  return *this;
}

vqString& vqString::AppendSigned(int64_t value, bool is64) {
  if (formatMode_ == kFormatDecimal || formatMode_ > kFormatGrouped) {
    char digits[kInt64TextSize];
    return AppendPadded(Int64ToText(digits, value, 10));
  }
  // The other modes show the value's bits as an unsigned number of its own width.
  uint64_t bits = is64 ? static_cast<uint64_t>(value)
                       : static_cast<uint64_t>(static_cast<uint32_t>(value));
  return AppendUnsigned(bits, is64);
}

vqString& vqString::AppendUnsigned(uint64_t value, bool is64) {
  char digits[kInt64TextSize];
  switch (formatMode_) {
    case kFormatHex:
      return AppendPadded(UInt64ToText(digits, value, 16));
    case kFormatOctal:
      return AppendPadded(UInt64ToText(digits, value, 8));
    case kFormatByteCount:
      // A stream cannot report; both append all or nothing.
      if (is64) {
        (void)AppendByteCount(value);
      } else {
        (void)AppendByteCount(static_cast<uint32_t>(value));
      }
      return *this;
    case kFormatGrouped:
      if (is64) {
        (void)AppendGrouped(value);
      } else {
        (void)AppendGrouped(static_cast<uint32_t>(value));
      }
      return *this;
    default:
      return AppendPadded(UInt64ToText(digits, value, 10));
  }
}

// The streams cannot report a failure: when memory runs out the piece is not appended.
vqString& vqString::operator<<(const char* text) {
  (void)Append(text);
  return *this;
}

vqString& vqString::operator<<(const vqString& text) {
  (void)Append(text);
  return *this;
}

vqString& vqString::operator<<(char c) {
  (void)AppendField(*this, &c, 1, width_, static_cast<char>(fill_), false);
  return *this;
}

vqString& vqString::operator<<(int value) { return AppendSigned(value, false); }
vqString& vqString::operator<<(unsigned value) { return AppendUnsigned(value, false); }
vqString& vqString::operator<<(long value) {
  return AppendSigned(static_cast<int64_t>(value), sizeof(long) == 8);
}
vqString& vqString::operator<<(unsigned long value) {
  return AppendUnsigned(static_cast<uint64_t>(value), sizeof(unsigned long) == 8);
}
vqString& vqString::operator<<(long long value) { return AppendSigned(value, true); }
vqString& vqString::operator<<(unsigned long long value) { return AppendUnsigned(value, true); }

uint32_t vqString::AppendGrouped(uint32_t value) {
  return AppendGrouped(static_cast<uint64_t>(value));
}

uint32_t vqString::AppendGrouped(uint64_t value) {
  char digits[kInt64TextSize];
  (void)UInt64ToText(digits, value, 10);  // base 10: no failure
  size_t d = std::strlen(digits);
  char grouped[kInt64TextSize + 32];
  size_t n = 0;
  for (size_t i = 0; i < d; ++i) {
    if (i > 0 && (d - i) % 3 == 0) grouped[n++] = ',';
    grouped[n++] = digits[i];
  }
  grouped[n] = 0;
  return Append(grouped, static_cast<uint32_t>(n));
}

namespace {

// The number part of a short count and its unit letter (0 = none).
struct ShortCount {
  char text[kInt64TextSize + 8];
  size_t length;
  char unit;
};

ShortCount MakeShortCount(uint64_t v, bool is64) {
  ShortCount c{};
  if (v <= 1000) {
    (void)UInt64ToText(c.text, v, 10);  // base 10: no failure
    c.length = std::strlen(c.text);
    c.unit = 0;
    return c;
  }
  if (v <= 999999) {
    c.length = FormatQuotient2(c.text, sizeof(c.text), v, 1e3);
    c.unit = 'K';
  } else if (!is64) {
    if (v > 999999999) {
      c.length = FormatQuotient2(c.text, sizeof(c.text), v, 1e9);
      c.unit = 'G';
    } else {
      c.length = FormatQuotient2(c.text, sizeof(c.text), v, 1e6);
      c.unit = 'M';
    }
  } else if (v <= 999999999) {
    c.length = FormatQuotient2(c.text, sizeof(c.text), v, 1e6);
    c.unit = 'M';
  } else if (v >= 1000000000000ull) {
    c.length = FormatQuotient3(c.text, v, 1000000000000ull, 12);
    c.unit = 'T';
  } else {
    c.length = FormatQuotient3(c.text, v, 1000000000ull, 9);
    c.unit = 'G';
  }
  c.length = StripDecimals(c.text, c.length);
  return c;
}

}  // namespace

static uint32_t AppendShortCount(vqString& s, uint64_t value, bool is64) {
  ShortCount c = MakeShortCount(value, is64);
  // The digits and the unit letter together fill the width.
  if (c.unit != 0) c.text[c.length++] = c.unit;
  return AppendField(s, c.text, c.length, s.Width(), s.Fill(), false);
}

uint32_t vqString::AppendByteCount(uint32_t value) { return AppendShortCount(*this, value, false); }

uint32_t vqString::AppendByteCount(uint64_t value) { return AppendShortCount(*this, value, true); }

int vqString::ToInt() const {
  if (length_ == 0) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text_);
  while (IsAsciiSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Accumulate the magnitude with a ceiling so long digit runs cannot overflow.
  const int64_t limit = static_cast<int64_t>(INT_MAX) + 1;
  int64_t magnitude = 0;
  while (IsAsciiDigit(*p)) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) magnitude = limit;
    ++p;
  }
  if (negative) return static_cast<int>(-magnitude);  // -limit is INT_MIN
  return magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
}

int32_t vqString::ToLong() const { return length_ == 0 ? 0 : TextToLong(text_); }

int64_t vqString::ToInt64() const { return length_ == 0 ? 0 : TextToInt64(text_); }

const vqString& vqString::operator>>(int32_t& value) const {
  value = ToLong();
  return *this;
}

const vqString& vqString::operator>>(int64_t& value) const {
  value = ToInt64();
  return *this;
}
