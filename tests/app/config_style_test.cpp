// The conversation's colours and font from their keys.
#include <gtest/gtest.h>

#include <string>

#include "app/config_keys.h"
#include "tests/app/config_test_helper.h"

namespace {

// Lets one loop serve all three colours. The prefix is completed with an index and a part, so
// "custom_bg_col" becomes "custom_bg_col15_green", while red is already a whole key.
struct ColourCase {
  const char* switchKey;
  const char* prefix;
  const char* red;
  Rgb AppGlobals::*colour;
  std::array<Rgb, kCustomColourCount> AppGlobals::*customs;
};

const ColourCase kColours[] = {
    {"dynamic_rfont_col", "custom_rfont_col", "user_rfont_col_red", &AppGlobals::remoteTextColour,
     &AppGlobals::remoteCustomColours},
    {"dynamic_lfont_col", "custom_lfont_col", "user_lfont_col_red", &AppGlobals::localTextColour,
     &AppGlobals::localCustomColours},
    {"dynamic_bg_col", "custom_bg_col", "user_bg_col_red", &AppGlobals::backgroundColour,
     &AppGlobals::backgroundCustomColours},
};

// Each colour's switch brings its own colour and custom colours, and only those.
TEST(ConfigStyleTest, EachSwitchAppliesItsColourAndCustomColours) {
  for (const ColourCase& on : kColours) {
    SCOPED_TRACE(on.switchKey);
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    // Nothing is applied to this second state, so it supplies the defaults that the colours
    // without a switch must still have.
    ConfiguredApp reference(scratch);
    std::string file = std::string(on.switchKey) + "=1\n";
    // Every colour's keys are in the file; only one switch is.
    for (const ColourCase& any : kColours) {
      const std::string p = any.prefix;
      file += std::string(any.red) + "=300\n";
      file += p + "0_red=1\n" + p + "0_green=2\n" + p + "0_blue=3\n";
      file += p + "15_red=-1\n" + p + "15_green=511\n" + p + "15_blue=-256\n";
      file += p + "16_red=9\n";  // past the last custom colour
    }
    configured.Apply(file);
    const AppGlobals& app = configured.app();
    for (const ColourCase& any : kColours) {
      // Rows are told apart by address, which works only because both loops walk the same array by
      // reference.
      if (&any != &on) {
        EXPECT_EQ(app.*any.colour, reference.app().*any.colour) << any.switchKey;
        EXPECT_EQ(app.*any.customs, reference.app().*any.customs) << any.switchKey;
        continue;
      }
      // The file gives red as 300, which wraps to 300 - 256 = 44. Green and blue have no key and
      // become 0.
      EXPECT_EQ(app.*on.colour, (Rgb{44, 0, 0}));
      EXPECT_EQ((app.*on.customs)[0], (Rgb{1, 2, 3}));
      // The parts of the last custom colour wrap as well: -1 gives 255, 511 - 256 gives 255, and
      // -256 gives 0.
      EXPECT_EQ((app.*on.customs)[15], (Rgb{255, 255, 0}));
      // Absent parts are 0: the default greys do not survive.
      for (int i = 1; i < 15; ++i) EXPECT_EQ((app.*on.customs)[i], (Rgb{0, 0, 0})) << i;
    }
  }
}

// Parts are reduced to 0..255 also for negative numbers: -257 + 512 = 255. The lowest int is
// written as -2147483647 - 1 because 2147483648 does not fit an int, so its negation would have a
// wider type.
TEST(ConfigStyleTest, ColourPartsWrapModulo256) {
  const struct {
    int value;
    int part;
  } cases[] = {{0, 0}, {255, 255}, {256, 0}, {300, 44}, {-1, 255}, {-256, 0}, {-257, 255},
               {2147483647, 255}, {-2147483647 - 1, 0}};
  for (const auto& row : cases) {
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    // The last line has no newline at its end and must still be read.
    configured.Apply("dynamic_bg_col=1\nuser_bg_col_green=" + std::to_string(row.value));
    EXPECT_EQ(configured.app().backgroundColour.green, row.part) << row.value;
  }
}

TEST(ConfigStyleTest, FontKeysFillTheFont) {
  ScratchFolder scratch;
  ConfiguredApp configured(scratch);
  // The values checked below differ from the defaults in the next test, such as family 76 against
  // 74 and style 93 against 90, so a key that was ignored would show.
  configured.Apply(
      "dynamic_font=1\nuser_font_name=DejaVu Sans Mono\nuser_font_family=76\nuser_font_id=-5\n"
      "user_font_point_size=12\nuser_font_style=93\nuser_font_underlined=1\n"
      "user_font_weight=92\nuser_font_encode=33\n");
  const AppGlobals& app = configured.app();
  EXPECT_EQ(app.userFontSet.load(), 1);
  EXPECT_STREQ(app.userFont.faceName.c_str(), "DejaVu Sans Mono");
  EXPECT_EQ(app.userFont.family, 76);
  EXPECT_EQ(app.userFont.pointSize, 12);
  EXPECT_EQ(app.userFont.style, 93);
  EXPECT_TRUE(app.userFont.underlined);
  EXPECT_EQ(app.userFont.weight, 92);
  EXPECT_EQ(app.userFont.encoding, 33);
}

// A face name alone must not give a 0-point font, nor family, style or weight 0.
TEST(ConfigStyleTest, MissingFontKeysKeepTheirDefaults) {
  // A missing size, 0 and a negative size must all end at the default of 10 points, while the name
  // still switches the user font on.
  for (const char* size : {"", "user_font_point_size=0\n", "user_font_point_size=-3\n"}) {
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    configured.Apply(std::string("dynamic_font=1\nuser_font_name=Serif\n") + size);
    const FontSpec& font = configured.app().userFont;
    SCOPED_TRACE(size);
    EXPECT_EQ(configured.app().userFontSet.load(), 1);
    EXPECT_STREQ(font.faceName.c_str(), "Serif");
    EXPECT_EQ(font.pointSize, 10);
    EXPECT_EQ(font.family, 74);
    EXPECT_EQ(font.style, 90);
    EXPECT_EQ(font.weight, 90);
    EXPECT_FALSE(font.underlined);
    EXPECT_EQ(font.encoding, 0);
  }
}

// The three files lack the name, have the switch at 0, and lack the switch. Each asks for 20
// points, so a size of 10 shows that the whole font was ignored and not just its name.
TEST(ConfigStyleTest, FontNeedsItsSwitchAndAName) {
  for (const char* file : {"dynamic_font=1\nuser_font_point_size=20\n",
                           "dynamic_font=0\nuser_font_name=Serif\nuser_font_point_size=20\n",
                           "user_font_name=Serif\nuser_font_point_size=20\n"}) {
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    configured.Apply(file);
    EXPECT_EQ(configured.app().userFontSet.load(), 0) << file;
    EXPECT_EQ(configured.app().userFont.pointSize, 10) << file;
    EXPECT_STREQ(configured.app().userFont.faceName.c_str(), "") << file;
  }
}

}  // namespace
