// Number streaming, grouped and short counts, and the text/number conversions.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/text/text_helpers.h"
#include "support/text/vq_string.h"
#include "tests/common/std_text.h"

namespace {

struct FormatCase {
  const char* name;
  vqFormatMode mode;
  int8_t width;
  char fill;
  // Each row's lambda captures nothing and so converts to a plain function pointer. The type of
  // the value it streams picks the operator<< overload, which is why some rows differ only by a
  // cast or a suffix.
  void (*stream)(vqString&);
  const char* expected;
};

TEST(VqStringFormat, StreamTable) {
  // Width counts the minus sign. Zeros go between the sign and the digits (-5 in width 4 is
  // "-005"), while blanks go before the sign. Byte counts scale by 1000 and only above 1000, so
  // 1000 stays plain and 1001 becomes "1K". The K row rounds 999999 up to "1000K", but 64-bit G
  // and T values are cut to three decimals: 1999999999 gives "1.999G". Trailing zeros go and inner
  // ones stay, as in "1.05G" and "2.005G". T is the last unit, so larger values just get more
  // digits before the point.
  const FormatCase cases[] = {
      // mode 0
      {"int", kFormatDecimal, 0, ' ', [](vqString& s) { s << 5; }, "5"},
      {"int width 3 fill 0", kFormatDecimal, 3, '0', [](vqString& s) { s << 5; }, "005"},
      {"negative int zero fill", kFormatDecimal, 4, '0', [](vqString& s) { s << -5; }, "-005"},
      {"negative int blank fill", kFormatDecimal, 4, ' ', [](vqString& s) { s << -5; }, "  -5"},
      {"wider than width", kFormatDecimal, 2, '0', [](vqString& s) { s << 12345; }, "12345"},
      {"INT_MIN", kFormatDecimal, 0, ' ', [](vqString& s) { s << INT_MIN; }, "-2147483648"},
      {"unsigned max", kFormatDecimal, 0, ' ', [](vqString& s) { s << UINT_MAX; }, "4294967295"},
      {"int64 min", kFormatDecimal, 0, ' ', [](vqString& s) { s << INT64_MIN; },
       "-9223372036854775808"},
      {"uint64 max", kFormatDecimal, 0, ' ', [](vqString& s) { s << UINT64_MAX; },
       "18446744073709551615"},
      {"size_t", kFormatDecimal, 0, ' ', [](vqString& s) { s << sizeof(int64_t); }, "8"},
      {"long long", kFormatDecimal, 0, ' ', [](vqString& s) { s << -3LL; }, "-3"},
      {"unsigned long long", kFormatDecimal, 0, ' ', [](vqString& s) { s << 3ULL; }, "3"},
      {"char with width", kFormatDecimal, 3, '.', [](vqString& s) { s << 'x'; }, "..x"},
      {"char width 1", kFormatDecimal, 1, '.', [](vqString& s) { s << 'x'; }, "x"},
      {"text ignores width", kFormatDecimal, 6, '.', [](vqString& s) { s << "ab"; }, "ab"},
      // mode 1
      {"hex", kFormatHex, 0, ' ', [](vqString& s) { s << 255; }, "FF"},
      {"hex width", kFormatHex, 4, '0', [](vqString& s) { s << 255u; }, "00FF"},
      {"hex negative int is 32 bits", kFormatHex, 0, ' ', [](vqString& s) { s << -1; },
       "FFFFFFFF"},
      {"hex negative int64 is 64 bits", kFormatHex, 0, ' ',
       [](vqString& s) { s << static_cast<int64_t>(-1); }, "FFFFFFFFFFFFFFFF"},
      // mode 2
      {"octal", kFormatOctal, 0, ' ', [](vqString& s) { s << 8; }, "10"},
      {"octal width", kFormatOctal, 4, ' ', [](vqString& s) { s << static_cast<uint64_t>(8); },
       "  10"},
      // mode 3
      {"count 1000 plain", kFormatByteCount, 0, ' ', [](vqString& s) { s << 1000; }, "1000"},
      {"count 1001", kFormatByteCount, 0, ' ', [](vqString& s) { s << 1001; }, "1K"},
      {"count 1500", kFormatByteCount, 0, ' ', [](vqString& s) { s << 1500u; }, "1.5K"},
      {"count 10000", kFormatByteCount, 0, ' ', [](vqString& s) { s << 10000; }, "10K"},
      {"count 999999 rounds up", kFormatByteCount, 0, ' ', [](vqString& s) { s << 999999; },
       "1000K"},
      {"count 2.5M", kFormatByteCount, 0, ' ', [](vqString& s) { s << 2500000; }, "2.5M"},
      {"count 1.05G 32-bit", kFormatByteCount, 0, ' ', [](vqString& s) { s << 1050000000u; },
       "1.05G"},
      {"count 1.05G 64-bit", kFormatByteCount, 0, ' ',
       [](vqString& s) { s << static_cast<uint64_t>(1050000000); }, "1.05G"},
      {"count G truncates", kFormatByteCount, 0, ' ',
       [](vqString& s) { s << static_cast<uint64_t>(1999999999); }, "1.999G"},
      {"count G small remainder", kFormatByteCount, 0, ' ',
       [](vqString& s) { s << static_cast<uint64_t>(2005000000); }, "2.005G"},
      {"count T", kFormatByteCount, 0, ' ',
       [](vqString& s) { s << static_cast<uint64_t>(3000000000000); }, "3T"},
      {"count T decimals", kFormatByteCount, 0, ' ',
       [](vqString& s) { s << static_cast<uint64_t>(1250000000000); }, "1.25T"},
      {"count uint64 max", kFormatByteCount, 0, ' ', [](vqString& s) { s << UINT64_MAX; },
       "18446744.073T"},
      {"count negative int as unsigned", kFormatByteCount, 0, ' ', [](vqString& s) { s << -1; },
       "4.29G"},
      {"count plain padded to width", kFormatByteCount, 6, ' ', [](vqString& s) { s << 12; },
       "    12"},
      {"count with unit padded to width", kFormatByteCount, 6, ' ',
       [](vqString& s) { s << 1500; }, "  1.5K"},
      // mode 4
      {"grouped", kFormatGrouped, 0, ' ', [](vqString& s) { s << 1234; }, "1,234"},
      {"grouped 6 digits", kFormatGrouped, 0, ' ', [](vqString& s) { s << 123456; }, "123,456"},
      {"grouped 7 digits", kFormatGrouped, 0, ' ', [](vqString& s) { s << 1234567; },
       "1,234,567"},
      {"grouped short", kFormatGrouped, 0, ' ', [](vqString& s) { s << 999; }, "999"},
      {"grouped never pads", kFormatGrouped, 9, '0', [](vqString& s) { s << 12; }, "12"},
      {"grouped uint64 max", kFormatGrouped, 0, ' ', [](vqString& s) { s << UINT64_MAX; },
       "18,446,744,073,709,551,615"},
  };
  for (const FormatCase& c : cases) {
    // A new string for each row keeps mode, width and fill from carrying over into the next one.
    vqString s;
    s.SetFormatMode(c.mode);
    s.SetWidth(c.width);
    s.SetFill(c.fill);
    c.stream(s);
    EXPECT_EQ(Text(s), c.expected) << c.name;
  }
}

TEST(VqStringFormat, ModeStaysUntilClearedAndClearKeepsTheBlock) {
  vqString s;
  s.SetFormatMode(kFormatHex);
  // The hex mode lasts across several insertions, and a streamed character is still written as
  // itself, not as its code.
  s << 10 << ' ' << 11;
  EXPECT_EQ(Text(s), "A B");
  uint32_t capacity = s.Capacity();
  // vqClear drops the text and also returns the mode to decimal; in hex, 12 would have come out as
  // "C".
  s << vqClear << 12;
  EXPECT_EQ(Text(s), "12");
  // The block is kept for reuse, so clearing and refilling with short text does not change the
  // capacity.
  EXPECT_EQ(s.Capacity(), capacity);
}

TEST(VqStringFormat, AppendGroupedAndByteCountReturnBytesAppended) {
  vqString s;
  s = "n=";
  // The return value counts only the bytes this call added: 9 for "1,234,567", although the string
  // is then 11 long.
  EXPECT_EQ(s.AppendGrouped(static_cast<uint32_t>(1234567)), 9u);
  EXPECT_EQ(s.AppendByteCount(static_cast<uint64_t>(1500)), 4u);
  EXPECT_EQ(Text(s), "n=1,234,5671.5K");
}

// Our digit conversions against the C library's, over edge and random values in every base the
// system uses. Run under UBSan, this also covers the negation of INT64_MIN.
TEST(TextHelpersDigits, Int64ToTextMatchesSnprintf) {
  // The fixed values sit on both sides of the points where a digit is added in base 8, 10 or 16,
  // and around the signed and unsigned limits of 32 and 64 bits.
  std::vector<uint64_t> values = {0, 1, 7, 8, 9, 10, 15, 16, 255, 256, 999, 1000,
                                  INT32_MAX, static_cast<uint64_t>(INT32_MAX) + 1, UINT32_MAX,
                                  static_cast<uint64_t>(UINT32_MAX) + 1, INT64_MAX,
                                  static_cast<uint64_t>(INT64_MAX) + 1, UINT64_MAX - 1,
                                  UINT64_MAX};
  // The generator is seeded from gtest's own random seed, so a run with the same seed checks the
  // same values.
  std::mt19937_64 random(static_cast<uint64_t>(::testing::UnitTest::GetInstance()->random_seed()));
  for (int i = 0; i < 2000; ++i) {
    uint64_t v = random();
    // Shifting by 0 to 63 bits spreads the values over all lengths; unshifted, nearly all would
    // have 19 or 20 decimal digits. The remainder also keeps the shift below 64, where it would be
    // undefined.
    values.push_back(v >> (random() % 64));
  }
  char ours[kInt64TextSize];
  // The longest text written here is UINT64_MAX in octal, 22 digits plus the terminator.
  char theirs[80];
  for (uint64_t v : values) {
    // The same 64 bits are also tested as a signed number, so INT64_MAX + 1 from the list becomes
    // INT64_MIN and UINT64_MAX becomes -1.
    int64_t sv = static_cast<int64_t>(v);
    std::snprintf(theirs, sizeof(theirs), "%llu", static_cast<unsigned long long>(v));
    // The returned pointer is what gets compared, so callers must use it and not assume that the
    // text starts at the front of the buffer.
    EXPECT_STREQ(UInt64ToText(ours, v, 10), theirs);
    std::snprintf(theirs, sizeof(theirs), "%llX", static_cast<unsigned long long>(v));
    EXPECT_STREQ(UInt64ToText(ours, v, 16), theirs);
    std::snprintf(theirs, sizeof(theirs), "%llo", static_cast<unsigned long long>(v));
    EXPECT_STREQ(UInt64ToText(ours, v, 8), theirs);
    std::snprintf(theirs, sizeof(theirs), "%lld", static_cast<long long>(sv));
    EXPECT_STREQ(Int64ToText(ours, sv, 10), theirs);
    // Other bases show a negative value's two's-complement bits.
    std::snprintf(theirs, sizeof(theirs), "%llX", static_cast<unsigned long long>(v));
    EXPECT_STREQ(Int64ToText(ours, sv, 16), theirs);
    // And the text reads back to the same value.
    EXPECT_EQ(TextToInt64(Int64ToText(ours, sv, 10)), sv);
  }
}

TEST(TextHelpersDigits, BaseEdgesAndBadArguments) {
  char buffer[kInt64TextSize];
  EXPECT_STREQ(UInt64ToText(buffer, 255, 16), "FF");
  EXPECT_STREQ(Int64ToText(buffer, -5, 10), "-5");
  EXPECT_STREQ(UInt64ToText(buffer, 0, 2), "0");
  // Base 2 gives the longest result, 64 digits, so kInt64TextSize must be at least 65 to leave
  // room for the terminator.
  EXPECT_STREQ(UInt64ToText(buffer, UINT64_MAX, 2), std::string(64, '1').c_str());
  // 36 is the highest base, as the digits run from 0 to 9 and then A to Z, with Z standing for 35.
  EXPECT_STREQ(UInt64ToText(buffer, 35, 36), "Z");
  EXPECT_EQ(UInt64ToText(nullptr, 1, 10), nullptr);
  EXPECT_EQ(Int64ToText(nullptr, 1, 10), nullptr);
  EXPECT_EQ(UInt64ToText(buffer, 1, 0), nullptr);   // would divide by zero
  EXPECT_EQ(UInt64ToText(buffer, 1, 1), nullptr);   // would never end
  EXPECT_EQ(UInt64ToText(buffer, 1, 37), nullptr);  // no digit for 36
}

TEST(TextHelpersDigits, TextToNumberTable) {
  struct Case {
    const char* text;
    int32_t asLong;
    int64_t asInt64;
  };
  // Out-of-range numbers wrap instead of clamping, and the 32-bit result is the low half of the
  // value. 4294967297 is 2^32 + 1 and gives 1; INT64_MAX has all low 32 bits set and gives -1;
  // INT64_MIN has them all clear and gives 0. Reading stops at the first character that is not a
  // digit, so a blank after the sign leaves 0.
  const Case cases[] = {
      {" -12", -12, -12},
      {"12abc", 12, 12},
      {"abc", 0, 0},
      {"", 0, 0},
      {"+7", 7, 7},
      {"\t5", 0, 0},  // only ' ' is skipped
      {"- 5", 0, 0},
      {"2147483647", INT32_MAX, INT32_MAX},
      {"2147483648", INT32_MIN, 2147483648LL},           // wraps as 32 bits
      {"-2147483648", INT32_MIN, -2147483648LL},
      {"4294967297", 1, 4294967297LL},
      {"9223372036854775807", -1, INT64_MAX},
      {"-9223372036854775808", 0, INT64_MIN},
      {"18446744073709551617", 1, 1},                    // wraps as 64 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToLong(c.text), c.asLong) << c.text;
    EXPECT_EQ(TextToInt64(c.text), c.asInt64) << c.text;
  }
  // A long digit run: the result is the value modulo 2^32 / 2^64, computed here independently.
  const char* longRun = "99999999999999999999999999";
  // The sums are unsigned because unsigned overflow wraps by definition, while signed overflow
  // would be undefined.
  uint32_t m32 = 0;
  uint64_t m64 = 0;
  for (const char* p = longRun; *p != 0; ++p) {
    m32 = m32 * 10u + static_cast<uint32_t>(*p - '0');
    m64 = m64 * 10u + static_cast<uint64_t>(*p - '0');
  }
  // The cast reads the wrapped bits as a signed number, which is the form the function returns.
  EXPECT_EQ(TextToLong(longRun), static_cast<int32_t>(m32));
  EXPECT_EQ(TextToInt64(longRun), static_cast<int64_t>(m64));
  EXPECT_EQ(TextToLong(nullptr), 0);
  EXPECT_EQ(TextToInt64(nullptr), 0);
}

TEST(VqStringRead, ToIntClampsAndStreamsOut) {
  struct Case {
    const char* text;
    int expected;
  };
  // Unlike TextToLong, ToInt skips tabs as well as blanks and clamps: "2147483648" gives INT_MAX
  // here but INT32_MIN there. The 20-digit rows go beyond 64 bits too, so the clamp must hold even
  // where a 64-bit sum would overflow.
  const Case cases[] = {
      {"  \t42x", 42},  {"-17", -17}, {"+3", 3}, {"x1", 0},
      {"2147483647", INT_MAX},  {"2147483648", INT_MAX}, {"-2147483648", INT_MIN},
      {"-99999999999999999999", INT_MIN}, {"99999999999999999999", INT_MAX},
  };
  for (const Case& c : cases) {
    vqString s;
    s = c.text;
    EXPECT_EQ(s.ToInt(), c.expected) << c.text;
  }
  vqString s;
  s = " -12";
  int32_t a = 0;
  int64_t b = 0;
  // Extraction does not consume the text. Both reads start from the beginning of the string, so b
  // also gets -12 and ToLong still finds the number afterwards.
  s >> a >> b;
  EXPECT_EQ(a, -12);
  EXPECT_EQ(b, -12);
  EXPECT_EQ(s.ToLong(), -12);
}

}  // namespace
