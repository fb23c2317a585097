// vqString searches, replacements, trims, cuts and compares, and their locale independence.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "support/text/vq_string.h"
#include "tests/common/std_text.h"

namespace {

// The text goes in through operator=, which gets no length and so stops at the first zero byte; a
// string with an embedded zero has to be built with Assign and a count instead.
vqString Make(const char* text) {
  vqString s;
  s = text;
  return s;
}

// The expected value is an index from the start of the string, not from the start offset: "o"
// searched from 5 in "hello world" gives 7, not 2. Not found is -1.
TEST(VqStringSearch, FindTable) {
  struct Case {
    const char* text;
    const char* pattern;
    uint32_t length;  // 0 = whole pattern
    uint32_t start;
    int expected;
  };
  const Case cases[] = {
      {"hello world", "o", 0, 0, 4},
      {"hello world", "o", 0, 5, 7},
      {"hello world", "world", 0, 0, 6},
      {"hello world", "worlds", 0, 0, -1},   // match would run past the end
      {"hello world", "d", 0, 10, 10},       // last position
      {"hello world", "h", 0, 11, -1},       // start at the length
      {"hello world", "h", 0, 500, -1},      // start past the length
      {"hello world", "", 0, 0, -1},         // empty pattern
      {"", "a", 0, 0, -1},                   // empty string
      {"aaab", "aab", 0, 0, 1},              // restart after a partial match
      {"hello world", "wxyz", 1, 0, 6},      // explicit pattern length
      {"a\xE9" "b", "\xE9", 0, 0, 1},       // high bytes are bytes
  };
  for (const Case& c : cases) {
    vqString s = Make(c.text);
    EXPECT_EQ(s.Find(c.pattern, c.length, c.start), c.expected)
        << '"' << c.text << "\" / \"" << c.pattern << "\" from " << c.start;
  }
  vqString never;
  EXPECT_EQ(never.Find("a"), -1);
  // The cast gives the null the type of the text overload; a null pattern counts as not found,
  // just as an empty one does.
  EXPECT_EQ(Make("abc").Find(static_cast<const char*>(nullptr)), -1);
}

TEST(VqStringSearch, FindWithAnotherStringClampsTheCount) {
  vqString s = Make("one two three");
  vqString other = Make("three");
  EXPECT_EQ(s.Find(other), 8);
  // Two characters are enough to tell the words apart: the 't' of "two" at 4 is followed by 'w',
  // so "th" first matches at 8.
  EXPECT_EQ(s.Find(other, 2u, 0u), 8);   // "th"
  EXPECT_EQ(s.Find(other, 99u, 0u), 8);  // clamped to the whole other string
  EXPECT_EQ(s.Find(vqString(), 0u), -1);
}

TEST(VqStringSearch, FindNoCaseFoldsAsciiOnly) {
  vqString s = Make("Path\xC9/FILE.Txt");
  EXPECT_EQ(s.FindNoCase("file.txt"), 6);
  EXPECT_EQ(s.FindNoCase("PATH"), 0);
  EXPECT_EQ(s.FindNoCase("\xE9"), -1);  // 0xC9 and 0xE9 are not a case pair here
}

TEST(VqStringSearch, ReplaceAndRemoveTable) {
  struct Case {
    const char* name;
    const char* text;
    // The lambdas capture nothing, so they convert to plain function pointers and one table can
    // hold edits with different arguments.
    uint32_t (*edit)(vqString&);
    uint32_t count;
    const char* expected;
  };
  // The counts are matches, not bytes. In the first row the search steps over the text it has just
  // put in: three hits turn "aaa" into six characters, whereas searching the new text again would
  // keep finding "a". A start of 1 leaves the "a" at index 0 alone.
  const Case cases[] = {
      {"replacement contains find", "aaa", [](vqString& s) { return s.ReplaceAll("a", "aa"); }, 3,
       "aaaaaa"},
      {"shorter replacement", "a--b--c", [](vqString& s) { return s.ReplaceAll("--", "+"); }, 2,
       "a+b+c"},
      {"replace with nothing", "x1x2x", [](vqString& s) { return s.ReplaceAll("x", ""); }, 3,
       "12"},
      {"null replacement", "x1x", [](vqString& s) { return s.ReplaceAll("x", nullptr); }, 2, "1"},
      {"replace from start", "a.a.a", [](vqString& s) { return s.ReplaceAll("a", "b", 1); }, 2,
       "a.b.b"},
      {"empty find", "abc", [](vqString& s) { return s.ReplaceAll("", "x"); }, 0, "abc"},
      {"no match", "abc", [](vqString& s) { return s.ReplaceAll("z", "x"); }, 0, "abc"},
      {"remove two line feeds in a row", "a\n\nb", [](vqString& s) { return s.RemoveAll('\n'); },
       2, "ab"},
      {"remove text", "a<br>b<br><br>", [](vqString& s) { return s.RemoveAll("<br>"); }, 3,
       "ab"},
      // The search goes on from the hit, so a match formed across it by joining is not seen.
      {"remove goes on from the hit", "aabb", [](vqString& s) { return s.RemoveAll("ab"); }, 1,
       "ab"},
      {"remove from start", "xaxbx", [](vqString& s) { return s.RemoveAll('x', 1); }, 2, "xab"},
      {"remove NUL character", "abc", [](vqString& s) { return s.RemoveAll('\0'); }, 0, "abc"},
  };
  for (const Case& c : cases) {
    vqString s = Make(c.text);
    EXPECT_EQ(c.edit(s), c.count) << c.name;
    EXPECT_EQ(Text(s), c.expected) << c.name;
  }
}

TEST(VqStringSearch, TrimTable) {
  struct Case {
    const char* name;
    const char* text;
    uint32_t (*trim)(vqString&);
    uint32_t count;
    const char* expected;
  };
  // The counts are characters removed: " \t\r\n x y " loses five at the front, and the blank
  // between the letters stays. 0xA0 and 0x85 are blanks in Latin-1, so a trim built on a locale's
  // isspace could remove them. The "empty" row adds two calls whose order is unspecified, which is
  // harmless as both give 0.
  const Case cases[] = {
      {"left", " \t\r\n x y ", [](vqString& s) { return s.TrimLeft(); }, 5, "x y "},
      {"right", " x y \v\f", [](vqString& s) { return s.TrimRight(); }, 3, " x y"},
      {"right all blanks", "   ", [](vqString& s) { return s.TrimRight(); }, 3, ""},
      {"left all blanks", "\t\t", [](vqString& s) { return s.TrimLeft(); }, 2, ""},
      {"right nothing", "abc", [](vqString& s) { return s.TrimRight(); }, 0, "abc"},
      {"empty", "", [](vqString& s) { return s.TrimLeft() + s.TrimRight(); }, 0, ""},
      {"high bytes are not space", "\xA0x\x85", [](vqString& s) { return s.TrimRight(); }, 0,
       "\xA0x\x85"},
      {"leading char", "//a/b", [](vqString& s) { return s.TrimLeading('/'); }, 2, "a/b"},
      {"trailing char all", "xxx", [](vqString& s) { return s.TrimTrailing('x'); }, 3, ""},
      {"trailing char", "a\\b\\\\", [](vqString& s) { return s.TrimTrailing('\\'); }, 2, "a\\b"},
  };
  for (const Case& c : cases) {
    vqString s = Make(c.text);
    EXPECT_EQ(c.trim(s), c.count) << c.name;
    EXPECT_EQ(Text(s), c.expected) << c.name;
  }
}

// TruncateAt and RemoveThrough return 0 when the separator is missing, but the two "last" forms
// return 1 even when they change nothing, so their result does not tell whether a cut was made.
// They also leave the text whole when the last match is at 0. In "xaaa" the matches of "aa" at 1
// and 2 overlap; the one at 2 counts, which leaves "xa".
TEST(VqStringSearch, CutTable) {
  struct Case {
    const char* name;
    const char* text;
    int (*cut)(vqString&);
    int result;
    const char* expected;
  };
  const Case cases[] = {
      {"truncate at first", "a=b=c", [](vqString& s) { return s.TruncateAt("="); }, 1, "a"},
      {"truncate not found", "abc", [](vqString& s) { return s.TruncateAt("="); }, 0, "abc"},
      {"remove through first", "a=b=c", [](vqString& s) { return s.RemoveThrough("="); }, 1,
       "b=c"},
      {"remove through multi-byte", "key::value", [](vqString& s) { return s.RemoveThrough("::"); },
       1, "value"},
      {"remove through not found", "abc", [](vqString& s) { return s.RemoveThrough("="); }, 0,
       "abc"},
      {"truncate at last", "C:\\dir\\file", [](vqString& s) { return s.TruncateAtLast("\\"); }, 1,
       "C:\\dir"},
      {"truncate at last, only at 0", "\\file",
       [](vqString& s) { return s.TruncateAtLast("\\"); }, 1, "\\file"},
      {"truncate at last, none", "file", [](vqString& s) { return s.TruncateAtLast("/"); }, 1,
       "file"},
      {"truncate at last, overlapping", "xaaa",
       [](vqString& s) { return s.TruncateAtLast(Make("aa")); }, 1, "xa"},
      {"remove through last", "/home/user/file.txt",
       [](vqString& s) { return s.RemoveThroughLast(Make("/")); }, 1, "file.txt"},
      {"remove through last, only at 0", "/file",
       [](vqString& s) { return s.RemoveThroughLast(Make("/")); }, 1, "/file"},
  };
  for (const Case& c : cases) {
    vqString s = Make(c.text);
    EXPECT_EQ(c.cut(s), c.result) << c.name;
    EXPECT_EQ(Text(s), c.expected) << c.name;
    // A cut shortens the length, and the terminator has to move with it, or readers of c_str()
    // would run on into the old tail.
    EXPECT_EQ(s.c_str()[s.Length()], '\0') << c.name;
  }
}

TEST(VqStringCompare, OrderAndEquality) {
  vqString empty;
  vqString a = Make("abc");
  EXPECT_EQ(Compare(empty, ""), 0);
  // Null text compares like empty text, so it equals a string that was never filled.
  EXPECT_EQ(Compare(empty, static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(Compare(empty, "a"), -1);
  EXPECT_EQ(Compare(a, static_cast<const char*>(nullptr)), 1);  // null text orders first
  EXPECT_EQ(Compare(a, "abd"), -1);
  EXPECT_EQ(Compare(a, "ab"), 1);
  EXPECT_EQ(Compare(a, Make("abc")), 0);
  // As a signed byte 0xE9 is 233 - 256 = -23, below 'a' at 97. strcmp compares unsigned bytes and
  // would order the two the other way round.
  EXPECT_EQ(Compare(Make("\xE9"), "a"), -1);  // signed byte order, as CompareBytes
  // The second argument selects case: 0 ignores it, 1 respects it, and then 'a' (97) orders after
  // 'A' (65).
  EXPECT_EQ(a.Compare("ABC", 0), 0);
  EXPECT_EQ(a.Compare("ABC", 1), 1);
  EXPECT_EQ(CompareNoCase(a, "AbC"), 0);
  EXPECT_TRUE(a == "abc");
  EXPECT_TRUE(a == Make("abc"));
  EXPECT_TRUE(a != "ABC");
  EXPECT_TRUE(a != Make("abcd"));
  EXPECT_FALSE(a != Make("abc"));
  // Bytes after an embedded zero count.
  vqString withNul;
  // The count of 4 takes in the zero and the 'c'. A comparison that stopped at the zero would see
  // "ab" on both sides and call them equal.
  ASSERT_EQ(withNul.Assign("ab\0c", 4), 1);
  EXPECT_TRUE(withNul != Make("ab"));
}

// The same calls must give the same results whatever locale the windows set.
TEST(VqStringLocale, ResultsDoNotDependOnTheProcessLocale) {
  // Gathers trim, search, compare and number formatting into one text, so a single comparison per
  // locale covers them all.
  auto run = []() {
    std::string out;
    // The bytes sit at 0 to 5. The trim stops at once on the final 0xA0 and gives 0; 0xE9 is found
    // at 3, not at 1 where its Latin-1 capital 0xC9 stands; the compare is settled by the first
    // bytes, -96 against -23, hence -1.
    vqString s = Make("\xA0\xC9t\xE9 \xA0");
    out += std::to_string(s.TrimRight()) + ",";
    out += std::to_string(s.FindNoCase("\xE9")) + ",";
    out += std::to_string(s.Compare("\xE9t\xE9", 0)) + ",";
    vqString n;
    n.SetFormatMode(kFormatByteCount);
    // A mode applies to the numbers streamed after it is set: 1500 becomes 1.5K here, while
    // 1234567 below gets commas. German and French locales use other decimal and grouping signs.
    n << 1500u << ' ' << static_cast<uint64_t>(2500000);
    n.SetFormatMode(kFormatGrouped);
    n << ' ' << 1234567u;
    out += Text(s) + "|" + Text(n);
    return out;
  };
  // A C++ program starts in the "C" locale, so this run is the baseline. It is also checked
  // against fixed text, since results that were wrong in the same way everywhere would otherwise
  // pass.
  const std::string inC = run();
  EXPECT_EQ(inC, "0,3,-1,\xA0\xC9t\xE9 \xA0|1.5K 2.5M 1,234,567");
  const char* candidates[] = {"de_DE.UTF-8", "de_DE.ISO-8859-1", "fr_FR.UTF-8", "tr_TR.UTF-8",
                              "de_DE", "fr_FR", "C.UTF-8"};
  int tried = 0;
  for (const char* name : candidates) {
    // For a locale that is not installed setlocale returns null and leaves the current one in
    // force, so running the calls then would prove nothing.
    if (std::setlocale(LC_ALL, name) == nullptr) continue;
    ++tried;
    // A failure here must not end the test, or the restore below would be skipped.
    EXPECT_EQ(run(), inC) << name;
  }
  // The locale belongs to the whole process, so it is put back for later tests, and before
  // GTEST_SKIP, which returns from the function.
  std::setlocale(LC_ALL, "C");
  if (tried == 0) GTEST_SKIP() << "no other locale installed";
}

}  // namespace
