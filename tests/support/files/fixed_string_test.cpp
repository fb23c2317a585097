/*
 * Tests a fixed-size text field and the name comparison with its global case switch. The field
 * tests store texts and then check the result, the text and the raw bytes behind it, since stale
 * bytes would be invisible to a plain string comparison. The name tests run each pair with the
 * switch on and off.
 */
#include "support/files/fixed_string.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/files/name_compare.h"

namespace {

// Looks at the object's own bytes, which works as an offset into the text only while the text
// starts at the beginning of vqFixedString.
bool AllZeroFrom(const vqFixedString& field, size_t from) {
  const char* bytes = reinterpret_cast<const char*>(&field);
  for (size_t i = from; i < kFixedStringSize; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(FixedStringTest, ShortTextIsZeroPaddedAndLongTextIsCutTo255) {
  vqFixedString field;
  EXPECT_TRUE(AllZeroFrom(field, 0));

  const std::string long_text(300, 'L');
  // Of 300 characters 255 are kept, and false reports the cut; byte 255 remains zero as the
  // terminator.
  EXPECT_FALSE(field.Assign(long_text.c_str()));
  EXPECT_EQ(std::string(field.c_str()), std::string(255, 'L'));
  EXPECT_TRUE(AllZeroFrom(field, 255));

  // A shorter text over a longer one must not leave the old tail behind (it is stored raw).
  EXPECT_TRUE(field.Assign("0123456789"));
  EXPECT_STREQ(field.c_str(), "0123456789");
  EXPECT_TRUE(AllZeroFrom(field, 10));
}

TEST(FixedStringTest, ExplicitLengthsTable) {
  const std::string text255(255, 'a');
  const std::string text256(256, 'b');
  // The length is an upper limit: copying also ends at the terminator, so 0xFFFFFFFF with "xy"
  // stores two characters and still fits.
  struct Case {
    const char* name;
    const char* text;
    unsigned length;
    bool fits;
    std::string stored;
  } cases[] = {
      {"prefix of a text", "abcdef", 3, true, "abc"},
      {"length past the terminator", "abc", 200, true, "abc"},
      {"exactly 255", text255.c_str(), 255, true, text255},
      {"256 is cut", text256.c_str(), 256, false, std::string(255, 'b')},
      {"huge length on a short text", "xy", 0xFFFFFFFFu, true, "xy"},
      {"null text", nullptr, 5, true, ""},
  };
  for (const Case& c : cases) {
    vqFixedString field;
    // These 17 characters would show through behind any shorter text if the rest were not cleared.
    ASSERT_TRUE(field.Assign("previous contents"));
    EXPECT_EQ(field.Assign(c.text, c.length), c.fits) << c.name;
    EXPECT_EQ(std::string(field.c_str()), c.stored) << c.name;
    EXPECT_TRUE(AllZeroFrom(field, c.stored.size())) << c.name;
  }
}

TEST(FixedStringTest, AssignFromItsOwnText) {
  vqFixedString field;
  ASSERT_TRUE(field.Assign("abcdef"));
  // Source and destination overlap: "cdef" moves from offset 2 to 0, and the old 'e' and 'f' at
  // offsets 4 and 5 must be zeroed.
  EXPECT_TRUE(field.Assign(field.c_str() + 2));
  EXPECT_STREQ(field.c_str(), "cdef");
  EXPECT_TRUE(AllZeroFrom(field, 4));
}

class NameCompareTest : public ::testing::Test {
 protected:
  // The switch is global, so it is put back for whatever test runs next.
  void TearDown() override { vqCaseSensitiveNames = 1; }
};

TEST_F(NameCompareTest, TheCaseSwitchDecidesEqualityAndOrder) {
  // Equality and order must agree: no pair is both equal and greater, and null compares like an
  // empty name.
  struct Case {
    const char* a;
    const char* b;
    bool equal_sensitive, greater_sensitive;
    bool equal_folded, greater_folded;
  } cases[] = {
      {"Alice", "ALICE", false, true, true, false},
      {"alice", "Bob", false, true, false, false},  // 'a' > 'B' by byte, < 'b' folded
      {"Bob", "alice", false, false, false, true},
      {"same", "same", true, false, true, false},
      {"abc", "ab", false, true, false, true},
      {"", nullptr, true, false, true, false},
      // Case-sensitive order takes bytes as unsigned: a high byte sorts after ASCII.
      {"\xC3\xA9", "z", false, true, false, false},
  };
  for (const Case& c : cases) {
    vqCaseSensitiveNames = 1;
    EXPECT_EQ(NameEqual(c.a, c.b), c.equal_sensitive) << c.a;
    EXPECT_EQ(NameGreater(c.a, c.b), c.greater_sensitive) << c.a;
    vqCaseSensitiveNames = 0;
    EXPECT_EQ(NameEqual(c.a, c.b), c.equal_folded) << c.a;
    EXPECT_EQ(NameGreater(c.a, c.b), c.greater_folded) << c.a;
  }
}

}  // namespace
