// The keys a font or colour choice writes, in the order the file gets them.
#include "mainwindow/format_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Turns the settings into standard strings, so a whole list can be compared in order and printed
// when it differs.
std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<vqProfileSetting>& keys) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const vqProfileSetting& k : keys) pairs.emplace_back(k.key.c_str(), k.value.c_str());
  return pairs;
}

TEST(FormatKeysTest, FontKeysInOrderWithTheDefaultEncoding) {
  FontSpec font;
  font.faceName = vqString("DejaVu Sans");
  font.pointSize = 12;
  font.family = 74;
  font.style = 93;
  font.weight = 92;
  font.underlined = true;
  font.encoding = 5;  // the font's own encoding is not what is written
  // The comparison covers order as well as content: the switch comes first and the encoding last.
  // Numbers and the underline flag are written as decimal text, true as "1".
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"dynamic_font", "1"},         {"user_font_name", "DejaVu Sans"},
      {"user_font_family", "74"},    {"user_font_point_size", "12"},
      {"user_font_style", "93"},     {"user_font_underlined", "1"},
      {"user_font_weight", "92"},    {"user_font_encode", "-1"},
  };
  // The encoding to write is the second argument, so -1 appears in the last pair although the font
  // holds 5.
  EXPECT_EQ(Pairs(FontKeys(font, -1)), expected);
}

TEST(FormatKeysTest, ColourKeysOfEachKind) {
  CustomColours custom{};
  // Each channel has its own run of values, so a swapped channel or a shifted index shows up:
  // colour 10 is red 10, green 110, blue 245.
  for (int i = 0; i < kCustomColourCount; ++i)
    custom[static_cast<size_t>(i)] = Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i),
                                         static_cast<uint8_t>(255 - i)};
  // Only the key names differ between the kinds; the layout and values checked below are the same
  // for all three.
  const struct {
    ColourKind kind;
    const char* colourSwitch;
    const char* red;
    const char* customFirst;
    const char* customLast;
  } cases[] = {
      {ColourKind::kBackground, "dynamic_bg_col", "user_bg_col_red", "custom_bg_col0_red",
       "custom_bg_col15_blue"},
      {ColourKind::kRemoteText, "dynamic_rfont_col", "user_rfont_col_red",
       "custom_rfont_col0_red", "custom_rfont_col15_blue"},
      {ColourKind::kLocalText, "dynamic_lfont_col", "user_lfont_col_red",
       "custom_lfont_col0_red", "custom_lfont_col15_blue"},
  };
  for (const auto& c : cases) {
    const auto pairs = Pairs(ColourKeys(c.kind, Rgb{1, 2, 255}, custom));
    // One switch, three channels of the chosen colour and 16 custom colours of three channels make
    // 1 + 3 + 48 = 52. This is an ASSERT because the fixed indexes below would read past a shorter
    // list.
    ASSERT_EQ(pairs.size(), 52u);
    EXPECT_EQ(pairs[0], std::make_pair(std::string(c.colourSwitch), std::string("1")));
    EXPECT_EQ(pairs[1], std::make_pair(std::string(c.red), std::string("1")));
    EXPECT_EQ(pairs[2].second, "2");
    EXPECT_EQ(pairs[3].second, "255");
    EXPECT_EQ(pairs[4], std::make_pair(std::string(c.customFirst), std::string("0")));
    EXPECT_EQ(pairs[5].second, "100");
    // The last blue sits at 4 + 3 * 15 + 2 = 51, and its value is 255 - 15 = 240.
    EXPECT_EQ(pairs[51], std::make_pair(std::string(c.customLast), std::string("240")));
    // Custom colour 10's green sits at 4 + 3 * 10 + 1.
    EXPECT_EQ(pairs[35].second, "110");
  }
}

}  // namespace
