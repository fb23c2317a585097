/*
 * Checks the mapping between the numeric font codes and the toolkit's family, style, weight and
 * encoding values, and between Rgb and wxColour. Each reader is given codes outside its set as
 * well, since it must fall back to a usable value instead of passing an unknown number to the
 * toolkit. The writers are checked on their own and, where the mapping allows it, by a round trip.
 */
#include "mainwindow/font_codes.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(FontCodesTest, FamilyCodesReadAsTheyAreAndAnyOtherAsSwiss) {
  // The range runs past both ends of 70 to 76, so 69 and 77 must already read as 74.
  for (int code = 60; code <= 80; ++code) {
    const int expected = code >= 70 && code <= 76 ? code : 74;
    EXPECT_EQ(static_cast<int>(FontFamilyFromCode(code)), expected) << code;
  }
  for (int code : {INT_MIN, -1, 0, INT_MAX}) {
    EXPECT_EQ(FontFamilyFromCode(code), wxFONTFAMILY_SWISS) << code;
  }
}

TEST(FontCodesTest, EveryToolkitFamilyIsWrittenAsItsCodeAndAnUnknownOneAsDefault) {
  const struct {
    wxFontFamily family;
    int code;
  } cases[] = {
      {wxFONTFAMILY_DEFAULT, 70}, {wxFONTFAMILY_DECORATIVE, 71}, {wxFONTFAMILY_ROMAN, 72},
      {wxFONTFAMILY_SCRIPT, 73},  {wxFONTFAMILY_SWISS, 74},      {wxFONTFAMILY_MODERN, 75},
      {wxFONTFAMILY_TELETYPE, 76}, {wxFONTFAMILY_UNKNOWN, 70},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FontFamilyCode(c.family), c.code) << c.family;
    // The round trip starts from the code, so the unknown family's row checks 70 again.
    EXPECT_EQ(FontFamilyCode(FontFamilyFromCode(c.code)), c.code) << c.code;
  }
}

TEST(FontCodesTest, StyleCodesBothWays) {
  const struct {
    int code;
    wxFontStyle style;
  } reads[] = {
      {90, wxFONTSTYLE_NORMAL}, {93, wxFONTSTYLE_ITALIC}, {94, wxFONTSTYLE_SLANT},
      {91, wxFONTSTYLE_NORMAL}, {92, wxFONTSTYLE_NORMAL}, {95, wxFONTSTYLE_NORMAL},
      {0, wxFONTSTYLE_NORMAL},  {-1, wxFONTSTYLE_NORMAL},
  };
  for (const auto& r : reads) EXPECT_EQ(FontStyleFromCode(r.code), r.style) << r.code;
  EXPECT_EQ(FontStyleCode(wxFONTSTYLE_NORMAL), 90);
  EXPECT_EQ(FontStyleCode(wxFONTSTYLE_ITALIC), 93);
  EXPECT_EQ(FontStyleCode(wxFONTSTYLE_SLANT), 94);
  // A value that is no real style is written as normal.
  EXPECT_EQ(FontStyleCode(wxFONTSTYLE_MAX), 90);
}

TEST(FontCodesTest, WeightCodesBothWays) {
  const struct {
    int code;
    int weight;
  } reads[] = {{90, 400}, {91, 300}, {92, 700}, {93, 400}, {0, 400}, {400, 400}, {-1, 400}};
  for (const auto& r : reads) EXPECT_EQ(FontWeightFromCode(r.code), r.weight) << r.code;

  // The rows sit on the borders: up to 350 is written as 91, 351 to 599 as 90, and 600 or more as
  // 92.
  const struct {
    int weight;
    int code;
  } writes[] = {{100, 91}, {200, 91}, {300, 91}, {350, 91}, {351, 90}, {400, 90}, {500, 90},
                {599, 90}, {600, 92}, {700, 92}, {900, 92}, {1000, 92}};
  for (const auto& w : writes) EXPECT_EQ(FontWeightCode(w.weight), w.code) << w.weight;
  // Many weights share a code, so only the code survives a round trip: 91 reads as 300 and is
  // written as 91 again.
  for (int code : {90, 91, 92}) EXPECT_EQ(FontWeightCode(FontWeightFromCode(code)), code);
}

TEST(FontCodesTest, OnlyAnEncodingTheToolkitKnowsIsApplied) {
  EXPECT_EQ(FontEncodingFromCode(0), wxFONTENCODING_DEFAULT);
  EXPECT_EQ(FontEncodingFromCode(wxFONTENCODING_SYSTEM), wxFONTENCODING_SYSTEM);
  EXPECT_EQ(FontEncodingFromCode(wxFONTENCODING_ISO8859_1), wxFONTENCODING_ISO8859_1);
  EXPECT_EQ(FontEncodingFromCode(wxFONTENCODING_MAX - 1), wxFONTENCODING_MAX - 1);
  // Here -2 lies just below the system encoding's -1, and wxFONTENCODING_MAX is the first value
  // past the last real encoding.
  for (int code : {-2, static_cast<int>(wxFONTENCODING_MAX), 100000, INT_MIN}) {
    EXPECT_EQ(FontEncodingFromCode(code), wxFONTENCODING_DEFAULT) << code;
  }
}

TEST(FontCodesTest, ColoursBothWays) {
  for (Rgb rgb : {Rgb{0, 0, 0}, Rgb{255, 255, 255}, Rgb{0, 0, 255}, Rgb{12, 200, 7}}) {
    const wxColour colour = ToColour(rgb);
    EXPECT_EQ(colour.Red(), rgb.red);
    EXPECT_EQ(colour.Green(), rgb.green);
    EXPECT_EQ(colour.Blue(), rgb.blue);
    EXPECT_EQ(RgbOf(colour), rgb);
  }
  // A colour that was never set has no channels to read and comes back as black.
  EXPECT_EQ(RgbOf(wxColour()), kBlack);
}

}  // namespace
