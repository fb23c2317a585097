// vqString lifetime, copies, moves, aliasing edits and the growth rules.
#include "support/text/vq_string.h"
#include "tests/common/std_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

TEST(VqStringLifetime, NeverFilledStringReadsAsEmptyText) {
  vqString s;
  ASSERT_NE(s.c_str(), nullptr);
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_STREQ(s.TextAt(5), "");
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_EQ(s.ToInt(), 0);
  EXPECT_EQ(s.ToInt64(), 0);
  EXPECT_TRUE(s == "");
  EXPECT_TRUE(s == nullptr);
}

TEST(VqStringLifetime, ShorterAssignKeepsCapacityAndTerminates) {
  vqString s;
  ASSERT_EQ(s.Assign("a longer text"), 1);
  uint32_t capacity = s.Capacity();
  EXPECT_EQ(capacity, 13u);  // exact, no spare room
  ASSERT_EQ(s.Assign("abc"), 1);
  EXPECT_EQ(s.Capacity(), capacity);
  EXPECT_EQ(s.Length(), 3u);
  EXPECT_STREQ(s.c_str(), "abc");
  EXPECT_EQ(s.c_str()[3], '\0');
}

TEST(VqStringLifetime, FirstBlockIsExactAndResetKeepsTheBlock) {
  vqString s;
  EXPECT_EQ(s.Append("abc"), 3u);
  EXPECT_EQ(s.Append("de"), 2u);
  EXPECT_EQ(s.Capacity(), 5u);
  s << vqClear;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Capacity(), 5u);
  EXPECT_EQ(s.Append("xyz"), 3u);  // fits: no new block
  EXPECT_EQ(s.Capacity(), 5u);
  s.Reset(true);
  for (uint32_t i = 0; i <= s.Capacity(); ++i) EXPECT_EQ(s.c_str()[i], '\0') << i;
  s.Free();
  EXPECT_EQ(s.Capacity(), 0u);
  EXPECT_STREQ(s.c_str(), "");
}

// Appending one character at a time allocates a new block only now and then (the block grows by
// at least half each time), not once per character.
TEST(VqStringLifetime, AppendingInALoopGrowsTheBlockGeometrically) {
  vqString s;
  int blocks = 0;
  const char* block = nullptr;
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(1u, s.AppendChar(static_cast<char>('a' + i % 26)));
    if (s.c_str() != block) {
      block = s.c_str();
      ++blocks;
    }
  }
  EXPECT_EQ(100000u, s.Length());
  EXPECT_LE(blocks, 40);
  EXPECT_LE(s.Capacity(), 150000u + 2);
  EXPECT_EQ('a', s.c_str()[0]);
  EXPECT_EQ('a' + 99999 % 26, s.c_str()[99999]);
}

// A secret string wipes what it leaves behind: the bytes beyond a shorter text in its own block,
// and the block it lets go when it grows (seen here through the next block of that size the heap
// hands out, which is that one where the heap reuses freed blocks at once).
TEST(VqStringLifetime, SecretStringWipesWhatItLeavesBehind) {
  const std::string secret(48, 'S');
  for (bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "secret" : "plain");
    vqString s;
    if (marked) s.MarkSecret();
    ASSERT_EQ(1, s.Assign(secret.c_str()));
    ASSERT_EQ(1, s.Assign("short"));
    int left = 0;
    for (uint32_t i = 6; i <= s.Capacity(); ++i) left += s.c_str()[i] == 'S';
    EXPECT_EQ(marked ? 0 : 42, left);
    s.TruncateAt("or");
    EXPECT_STREQ("sh", s.c_str());
    EXPECT_EQ(marked ? 0 : 'r', s.c_str()[3]);
    EXPECT_EQ(marked ? 0 : 't', s.c_str()[4]);

    vqString grown;
    if (marked) grown.MarkSecret();
    ASSERT_EQ(1, grown.Assign(secret.c_str()));
    ASSERT_EQ(1000u, grown.Append(std::string(1000, 'x').c_str()));  // lets the 49-byte block go
    unsigned char* reused = static_cast<unsigned char*>(std::malloc(secret.size() + 1));
    ASSERT_NE(nullptr, reused);
    int seen = 0;
    for (size_t i = 16; i < secret.size(); ++i) seen += reused[i] == 'S';
    std::free(reused);
    if (marked) {
      EXPECT_EQ(0, seen);
    }
  }
  // The mark goes with copies and moves, and Reset(true) sets it.
  vqString original;
  original.MarkSecret();
  vqString copy(original);
  vqString assigned;
  assigned = original;
  vqString moved(std::move(copy));
  vqString wiped;
  wiped.Reset(true);
  EXPECT_TRUE(copy.IsSecret() && assigned.IsSecret() && moved.IsSecret() && wiped.IsSecret());
  EXPECT_FALSE(vqString("plain").IsSecret());
}

TEST(VqStringLifetime, AssignmentFromTextResetsFormatButAssignKeepsIt) {
  vqString s;
  s.SetFormatMode(kFormatHex);
  s.SetWidth(4);
  s.SetFill('0');
  EXPECT_EQ(s.Assign("x"), 1);
  EXPECT_EQ(s.FormatMode(), kFormatHex);
  EXPECT_EQ(s.Width(), 4);
  s = "y";
  EXPECT_EQ(s.FormatMode(), kFormatDecimal);
  EXPECT_EQ(s.Width(), 0);
  EXPECT_EQ(s.Fill(), ' ');
  EXPECT_STREQ(s.c_str(), "y");
  s = static_cast<const char*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(VqStringLifetime, CopyIsDeepAndCarriesTheFormat) {
  vqString a;
  a = "hello";
  a.SetFormatMode(kFormatOctal);
  a.SetWidth(3);
  a.SetFill('*');
  vqString b(a);
  vqString c;
  c = a;
  for (vqString* copy : {&b, &c}) {
    EXPECT_NE(copy->c_str(), a.c_str());
    EXPECT_EQ(Text(*copy), "hello");
    EXPECT_EQ(copy->FormatMode(), kFormatOctal);
    EXPECT_EQ(copy->Width(), 3);
    EXPECT_EQ(copy->Fill(), '*');
  }
  EXPECT_EQ(a.Append(" world"), 6u);
  EXPECT_EQ(Text(b), "hello");
  const vqString& same = c;
  c = same;  // self-assignment leaves it whole
  EXPECT_EQ(Text(c), "hello");
  vqString empty;
  vqString emptyCopy(empty);
  EXPECT_TRUE(emptyCopy.IsEmpty());
}

TEST(VqStringLifetime, MoveTakesTheBlockAndLeavesSourceEmpty) {
  vqString a;
  a = "payload";
  a.SetFormatMode(kFormatGrouped);
  const char* block = a.c_str();
  vqString b(std::move(a));
  EXPECT_EQ(b.c_str(), block);
  EXPECT_EQ(b.FormatMode(), kFormatGrouped);
  EXPECT_TRUE(a.IsEmpty());  // NOLINT(bugprone-use-after-move): moved-from state is defined
  EXPECT_STREQ(a.c_str(), "");
  vqString c;
  c = "old";
  c = std::move(b);
  EXPECT_EQ(c.c_str(), block);
  EXPECT_TRUE(b.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(a.Append("reused"), 6u);  // a moved-from string is usable
  EXPECT_EQ(Text(a), "reused");
}

// Each case edits a string with a piece of itself; under ASan a growth step that frees the old
// block before reading the argument shows up as a use-after-free.
TEST(VqStringLifetime, StringOfBytesTakesEveryByteAndNothingForLengthZero) {
  EXPECT_TRUE(StringOfBytes(nullptr, 4).IsEmpty());
  EXPECT_TRUE(StringOfBytes("abc", 0).IsEmpty());  // not "to the terminator"
  EXPECT_EQ(Text(StringOfBytes("abcdef", 2)), "ab");
  EXPECT_EQ(Text(StringOfBytes("a\0b", 3)), std::string("a\0b", 3));
}

TEST(VqStringAliasing, EditsWithTheirOwnTextWork) {
  struct Case {
    const char* name;
    bool (*edit)(vqString&);  // false when the edit reports that it did nothing
    const char* expected;
  };
  const Case cases[] = {
      {"Append self", [](vqString& s) { return s.Append(s) != 0; }, "abcdef" "abcdef"},
      {"Append own c_str", [](vqString& s) { return s.Append(s.c_str()) != 0; }, "abcdefabcdef"},
      {"Append own tail, count", [](vqString& s) { return s.Append(s.TextAt(4), 2) != 0; },
       "abcdefef"},
      {"Insert self at 0", [](vqString& s) { return s.Insert(0, s) != 0; }, "abcdefabcdef"},
      {"Insert self in middle", [](vqString& s) { return s.Insert(3, s, 2) != 0; }, "abcabdef"},
      {"Insert own text", [](vqString& s) { return s.Insert(1, s.TextAt(3), 3) != 0; },
       "adefbcdef"},
      {"Assign own tail", [](vqString& s) { return s.Assign(s.TextAt(2)) != 0; }, "cdef"},
      {"operator= own c_str", [](vqString& s) { s = s.c_str(); return true; }, "abcdef"},
      {"operator= own tail", [](vqString& s) { s = s.TextAt(3); return true; }, "def"},
      {"Overwrite self shifted", [](vqString& s) { return s.Overwrite(2, s) != 0; }, "ababcdef"},
      {"ReplaceAll replacement from self",
       [](vqString& s) { return s.ReplaceAll("c", s.TextAt(3)) != 0; }, "abdefdef"},
      {"ReplaceAll find from self", [](vqString& s) { return s.ReplaceAll(s.TextAt(4), "X") != 0; },
       "abcdX"},
      {"RemoveAll text from self", [](vqString& s) { return s.RemoveAll(s.TextAt(4)) != 0; },
       "abcd"},
  };
  for (const Case& c : cases) {
    for (bool roomy : {false, true}) {
      vqString s;
      if (roomy) {
        // in-place path: the block has room
        ASSERT_EQ(s.Assign("0123456789012345678901234567890"), 1);
      }
      ASSERT_EQ(s.Assign("abcdef"), 1);
      EXPECT_TRUE(c.edit(s)) << c.name;
      EXPECT_EQ(Text(s), c.expected) << c.name << (roomy ? " (in place)" : " (growing)");
      EXPECT_EQ(s.c_str()[s.Length()], '\0') << c.name;
    }
  }
}

TEST(VqStringEdit, AppendInsertOverwriteDeleteTable) {
  struct Case {
    const char* name;
    uint32_t (*edit)(vqString&);
    uint32_t result;
    const char* expected;
  };
  static vqString other;
  other = "XYZ";
  const Case cases[] = {
      {"Append text", [](vqString& s) { return s.Append("12"); }, 2, "abcde12"},
      {"Append with length", [](vqString& s) { return s.Append("1234", 3); }, 3, "abcde123"},
      {"Append null", [](vqString& s) { return s.Append(static_cast<const char*>(nullptr)); }, 0,
       "abcde"},
      {"Append other count clamped", [](vqString& s) { return s.Append(other, 99); }, 3,
       "abcdeXYZ"},
      {"Append other count 2", [](vqString& s) { return s.Append(other, 2); }, 2, "abcdeXY"},
      {"Append empty other", [](vqString& s) { return s.Append(vqString()); }, 0, "abcde"},
      {"AppendChar NUL", [](vqString& s) { return s.AppendChar('\0'); }, 1, "abcde\0"},
      {"Insert at 0", [](vqString& s) { return s.Insert(0, "12", 2); }, 2, "12abcde"},
      {"Insert length 0 inserts nothing", [](vqString& s) { return s.Insert(0, "12", 0); }, 0,
       "abcde"},
      {"Insert past end appends", [](vqString& s) { return s.Insert(99, "12", 2); }, 2,
       "abcde12"},
      {"Insert other count clamped", [](vqString& s) { return s.Insert(2, other, 50); }, 3,
       "abXYZcde"},
      {"Overwrite inside", [](vqString& s) { return s.Overwrite(1, other); }, 3, "aXYZe"},
      {"Overwrite runs past end", [](vqString& s) { return s.Overwrite(4, other); }, 3,
       "abcdXYZ"},
      {"Overwrite past end appends", [](vqString& s) { return s.Overwrite(9, other, 1); }, 1,
       "abcdeX"},
      {"Overwrite count clamped", [](vqString& s) { return s.Overwrite(0, other, 7); }, 3,
       "XYZde"},
      {"Delete middle", [](vqString& s) { return s.Delete(1, 2); }, 2, "ade"},
      {"Delete cut at end", [](vqString& s) { return s.Delete(3, 100); }, 2, "abc"},
      {"Delete at length", [](vqString& s) { return s.Delete(5, 1); }, 0, "abcde"},
      {"Delete count 0", [](vqString& s) { return s.Delete(0, 0); }, 0, "abcde"},
  };
  for (const Case& c : cases) {
    vqString s;
    s = "abcde";
    EXPECT_EQ(c.edit(s), c.result) << c.name;
    std::string expected(c.expected, std::strlen(c.expected));
    if (std::string(c.name) == "AppendChar NUL") expected.push_back('\0');
    EXPECT_EQ(Text(s), expected) << c.name;
  }
}

TEST(VqStringEdit, SetLengthGrowsWithRoomForTheTerminator) {
  vqString s;
  s = "abc";
  ASSERT_EQ(s.SetLength(10, true), 10u);
  EXPECT_EQ(s.Capacity(), 10u);
  EXPECT_EQ(std::memcmp(s.c_str(), "abc\0\0\0\0\0\0\0\0", 11), 0);  // zero-filled, terminated
  // The caller fills every character; the terminator byte must be its own (ASan checks this).
  char* text = const_cast<char*>(s.c_str());
  std::memset(text, 'x', 10);
  EXPECT_EQ(s.c_str()[10], '\0');

  ASSERT_EQ(s.SetLength(4, true), 4u);  // fits: block kept, terminator after 4
  EXPECT_EQ(s.Capacity(), 10u);
  EXPECT_EQ(Text(s), "xxxx");
  ASSERT_EQ(s.SetLength(6, false), 6u);  // without keep the block is zero-filled
  EXPECT_EQ(std::memcmp(s.c_str(), "\0\0\0\0\0\0", 7), 0);

  vqString t;
  EXPECT_EQ(t.SetLength(0, false), 1u);  // 0 counts as 1
  EXPECT_EQ(t.Length(), 1u);
  EXPECT_EQ(t.SetLength(kMaxStringLength + 1, true), 0u);
  EXPECT_EQ(t.Length(), 1u);
}

}  // namespace
