// The conversation font made from the configuration's codes and read back, with the toolkit up.
#include <gtest/gtest.h>
#include <wx/font.h>

#include "mainwindow/font_codes.h"
#include "tests/common/gui_test.h"

namespace {

using FontTest = GuiTest;

TEST_F(FontTest, AFontSpecSurvivesTheToolkitFont) {
  // Each row goes from codes to a wxFont and back. The fields not listed here keep the defaults of
  // FontSpec and are not compared.
  const struct {
    int pointSize;
    int style;
    int weight;
    bool underlined;
  } cases[] = {
      {10, 90, 90, false}, {12, 93, 92, true}, {8, 94, 91, false}, {20, 90, 92, false},
  };
  for (const auto& c : cases) {
    FontSpec choice;
    choice.pointSize = c.pointSize;
    choice.style = c.style;
    choice.weight = c.weight;
    choice.underlined = c.underlined;
    const wxFont font = MakeFont(choice);
    ASSERT_TRUE(font.IsOk());
    const FontSpec back = FontSpecOf(font);
    EXPECT_EQ(back.pointSize, c.pointSize);
    EXPECT_EQ(back.style, c.style);
    EXPECT_EQ(back.weight, c.weight);
    EXPECT_EQ(back.underlined, c.underlined);
  }
}

// All the bad values are set together, and MakeFont must still return a usable font: size 0
// becomes kDefaultFontPointSize, style 7 and weight 700 become normal.
TEST_F(FontTest, UnknownCodesAndABadSizeGiveTheDefaultFont) {
  FontSpec choice;
  choice.pointSize = 0;
  choice.family = 12;
  choice.style = 7;
  choice.weight = 700;
  choice.encoding = 99999;
  const wxFont font = MakeFont(choice);
  ASSERT_TRUE(font.IsOk());
  EXPECT_EQ(font.GetPointSize(), kDefaultFontPointSize);
  EXPECT_EQ(font.GetStyle(), wxFONTSTYLE_NORMAL);
  EXPECT_EQ(font.GetNumericWeight(), wxFONTWEIGHT_NORMAL);
}

// A lone 0xE9 at the end is an incomplete UTF-8 sequence, so it is read as U+00E9. The name comes
// back as UTF-8, so the round trip changes the bytes: four go in, five come out.
TEST_F(FontTest, AFaceNameThatIsNotUtf8IsReadAsLatin1) {
  FontSpec choice;
  choice.faceName = vqString("Caf\xE9");
  const wxFont font = MakeFont(choice);
  EXPECT_EQ(font.GetFaceName(), wxString(L"Caf\u00E9"));
  EXPECT_EQ(FontSpecOf(font).faceName, vqString("Caf\xC3\xA9"));
}

}  // namespace
