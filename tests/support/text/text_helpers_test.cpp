// Byte compares and searches, field splitting, NUL detection.
#include "support/text/text_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(TextHelpersCompare, ByteOrderTable) {
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    // The expected values are compared exactly, so the functions must return -1, 0 or 1 and not
    // just a number with the right sign.
    int bytes;
    int noCase;
  };
  // Bytes order as signed values: 0xE9 is -23 and sorts before 'a' (97), and 0x80 is -128, before
  // 0xFF, which is -1. The bracket rows pin folding to lower case: 'A' (65) is below '[' (91), but
  // folded to 'a' (97) it is above.
  const Case cases[] = {
      {"equal", "abc", "abc", 0, 0},
      {"both empty", "", "", 0, 0},
      {"shorter prefix first", "ab", "abc", -1, -1},
      {"longer prefix after", "abc", "ab", 1, 1},
      {"high byte is negative", "\xE9", "a", -1, -1},
      {"0x80 before 0x7F", "\x80", "\x7F", -1, -1},
      {"0xFF after 0x80", "\xFF", "\x80", 1, 1},
      {"case differs", "ABC", "abc", -1, 0},
      {"case before bracket", "a", "[", 1, 1},  // 'a' > '[' folded or not
      {"upper folds before bracket compare", "A", "[", -1, 1},
      {"latin-1 letters not folded", "\xC9", "\xE9", -1, -1},
      {"embedded NUL counts", std::string("a\0b", 3), std::string("a\0c", 3), -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareBytes(c.a.data(), c.a.size(), c.b.data(), c.b.size()), c.bytes) << c.name;
    // Swapping the arguments must flip the sign, which also runs each length difference the other
    // way round.
    EXPECT_EQ(CompareBytes(c.b.data(), c.b.size(), c.a.data(), c.a.size()), -c.bytes) << c.name;
    EXPECT_EQ(CompareBytesNoCase(c.a.data(), c.a.size(), c.b.data(), c.b.size()), c.noCase)
        << c.name;
  }
  // A null pointer counts as empty text even when its length says 5, so it equals "".
  EXPECT_EQ(CompareBytes(nullptr, 5, "", 0), 0);
  EXPECT_EQ(CompareBytes(nullptr, 0, "a", 1), -1);
  EXPECT_EQ(CompareNoCase("Quorin.INI", "quorin.ini"), 0);
  EXPECT_EQ(CompareNoCase(nullptr, ""), 0);
  EXPECT_EQ(CompareNoCase("a", nullptr), 1);
}

TEST(TextHelpersFind, BytesAndNoCase) {
  const char text[] = "abcABCabc";
  EXPECT_EQ(FindBytes(text, 9, "ABC", 3, 0), 3);
  // The last argument is where the search starts, but the result still counts from the start of
  // the text: 6, not 5.
  EXPECT_EQ(FindBytes(text, 9, "abc", 3, 1), 6);
  EXPECT_EQ(FindBytes(text, 9, "abc", 3, 7), -1);  // would run past the end
  EXPECT_EQ(FindBytesNoCase(text, 9, "ABC", 3, 1), 3);
  EXPECT_EQ(FindBytes(text, 9, "abcABCabcX", 10, 0), -1);  // pattern longer than text
  EXPECT_EQ(FindBytes(nullptr, 9, "a", 1, 0), -1);
  EXPECT_EQ(FindBytes(text, 9, nullptr, 1, 0), -1);
  // An empty pattern is never found, rather than matching at the start offset.
  EXPECT_EQ(FindBytes(text, 9, "a", 0, 0), -1);
  EXPECT_EQ(FindBytes("a\0b", 3, "b", 1, 0), 2);  // searches past an embedded zero
}

TEST(TextHelpersContainsNul, Table) {
  EXPECT_EQ(ContainsNul("abc", 3), 0);
  EXPECT_EQ(ContainsNul("abc", 4), 1);  // the terminator
  EXPECT_EQ(ContainsNul("a\0c", 3), 1);
  EXPECT_EQ(ContainsNul("abc", 0), 0);
  EXPECT_EQ(ContainsNul(nullptr, 3), 0);
}

struct SplitResult {
  int result;
  std::vector<std::string> fields;
};

SplitResult Split(const char* text, char delimiter) {
  // The table is static, so rows from an earlier call would still be there without the fill below.
  static char fields[kSplitMaxFields][kSplitFieldSize];
  // A non-zero fill makes a missing terminator visible: the field would read on into the Z bytes
  // instead of ending by luck.
  std::memset(fields, 'Z', sizeof(fields));
  // If SplitFields left the count unset, -1 would make the copy loop run zero times.
  int count = -1;
  SplitResult r;
  r.result = SplitFields(text, fields, &count, delimiter);
  for (int i = 0; i < count; ++i) r.fields.emplace_back(fields[i]);
  return r;
}

TEST(TextHelpersSplit, FieldTable) {
  using Fields = std::vector<std::string>;
  struct Case {
    const char* name;
    const char* text;
    char delimiter;
    Fields expected;
  };
  // A delimiter ends a field, and the end of the text adds no empty one after it: "," gives one
  // empty field and ",," gives two. Blanks are dropped only at the start of the text.
  const Case cases[] = {
      {"leading blanks, empty field, trailing delimiter", "  a,b,,c,", ',',
       {"a", "b", "", "c"}},
      {"one field", "file.txt", ',', {"file.txt"}},
      {"empty text", "", ',', {}},
      {"blanks only", "   ", ',', {}},
      {"blanks after delimiter stay", "a, b", ',', {"a", " b"}},
      {"leading delimiter", ",a", ',', {"", "a"}},
      {"only a delimiter", ",", ',', {""}},
      {"two delimiters", ",,", ',', {"", ""}},
      {"other delimiter", "x|y|z", '|', {"x", "y", "z"}},
  };
  for (const Case& c : cases) {
    SplitResult r = Split(c.text, c.delimiter);
    EXPECT_EQ(r.result, 0) << c.name;
    EXPECT_EQ(r.fields, c.expected) << c.name;
  }
  SplitResult none = Split(nullptr, ',');
  EXPECT_EQ(none.result, 0);
  EXPECT_TRUE(none.fields.empty());
}

TEST(TextHelpersSplit, FieldLimits) {
  // 255 fields fit; a 256th refuses with the first 255 kept.
  std::string fits;
  for (int i = 0; i < 255; ++i) fits += std::string(i ? "," : "") + static_cast<char>('a' + i % 26);
  SplitResult r = Split(fits.c_str(), ',');
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.fields.size(), 255u);
  SplitResult over = Split((fits + ",q").c_str(), ',');
  EXPECT_EQ(over.result, 1);
  ASSERT_EQ(over.fields.size(), 255u);
  // Field 254 is "u" (254 % 26 is 20), so this shows the refused "q" did not overwrite the last
  // row.
  EXPECT_EQ(over.fields[254], r.fields[254]);

  // A field longer than 254 characters is cut, stays terminated inside its row, and the next
  // field is the one after the next delimiter.
  std::string longField(300, 'x');
  SplitResult cut = Split((longField + ",next").c_str(), ',');
  EXPECT_EQ(cut.result, 0);
  ASSERT_EQ(cut.fields.size(), 2u);
  // The last 46 of the 300 characters are dropped and do not spill into the next field.
  EXPECT_EQ(cut.fields[0], std::string(254, 'x'));
  EXPECT_EQ(cut.fields[1], "next");
}

}  // namespace
