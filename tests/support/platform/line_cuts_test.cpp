// Cutting a very long line into pieces to be shown: where a line may wrap when the end of a piece
// has such a place, else between user-perceived characters, never inside one.
#include "support/platform/line_cuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u32string Repeat(const std::u32string& part, int times) {
  std::u32string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

struct Case {
  const char* what;
  std::u32string text;
  size_t limit;
  std::vector<size_t> cuts;
};

TEST(LineCutsTest, CutsFallWhereALineMayWrapOrBetweenCharacters) {
  const Case cases[] = {
      {"no longer than the limit", U"abcdefghij", 10, {}},
      {"a limit of 0", U"abc", 0, {}},
      {"after the last space in reach", U"aaa bbb ccc ddd eee", 10, {8, 16}},
      {"no space: at the limit", Repeat(U"x", 25), 10, {10, 20}},
      {"a space early in the piece is passed over", U"a " + Repeat(U"x", 20), 10, {10, 20}},
      {"between ideographs", Repeat(U"\u6f22\u5b57", 8), 5, {5, 10, 15}},
      {"a letter keeps its mark", Repeat(U"e\u0301", 6), 5, {4, 8}},
      {"a flag keeps both halves", Repeat(U"\U0001F1EB\U0001F1F7", 4), 3, {2, 4, 6}},
      {"an emoji keeps its skin tone", Repeat(U"\U0001F44D\U0001F3FD", 4), 3, {2, 4, 6}},
      {"a family sequence stays whole",
       Repeat(U"\U0001F468\u200D\U0001F469\u200D\U0001F467", 3), 6, {5, 10}},
      {"jamo make one syllable", Repeat(U"\u1100\u1161\u11A8", 4), 4, {3, 6, 9}},
      {"one character longer than the limit stays whole", U"a" + Repeat(U"\u0301", 12) + U"bc",
       5, {13}},
      {"code points that are no characters count as U+FFFD",
       Repeat(std::u32string(1, char32_t{0xD800}) + std::u32string(1, char32_t{0x110000}), 4), 3,
       {3, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<size_t> cuts = ShownLineCuts(c.text, c.limit);
    EXPECT_EQ(cuts, c.cuts);
  }
}

// Over a long line of words of every length, the pieces are never longer than the limit and each
// one but the last ends with a space.
TEST(LineCutsTest, ALongLineOfWordsIsCutAfterSpacesWithinTheLimit) {
  std::u32string text;
  for (int word = 0; text.size() < 60 * 1024; ++word) {
    text += std::u32string(1 + word % 11, static_cast<char32_t>(U'a' + word % 26)) + U" ";
  }
  constexpr size_t kLimit = 1000;
  const std::vector<size_t> cuts = ShownLineCuts(text, kLimit);
  ASSERT_GE(cuts.size(), text.size() / kLimit);
  size_t from = 0;
  for (size_t cut : cuts) {
    EXPECT_GT(cut, from);
    EXPECT_LE(cut - from, kLimit);
    EXPECT_EQ(text[cut - 1], U' ') << cut;
    from = cut;
  }
  EXPECT_LE(text.size() - from, kLimit);
}

}  // namespace
