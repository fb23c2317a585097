/*
 * Applies one print key at a time to a fresh program state and checks that it fills its own
 * optional field of PrintKeys and no other. Each table row pairs a line of configuration text with
 * a pointer to the field and the value expected there. ConfiguredApp writes the line to a scratch
 * file and returns the keys read from it. An empty optional means the value was refused or the key
 * not recognised, which stays distinct from a valid 0 such as SWISS or landscape.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/config_keys.h"
#include "tests/app/config_test_helper.h"

namespace {

struct PrintCase {
  const char* file;
  std::optional<int> PrintKeys::*field;
  std::optional<int> expected;
};

// Sizes above the limit are cut to it: 400 and 99999999999 both give kMaxPrintFontSize, although
// the second does not fit a 32-bit int and must not wrap. Value words match in any case, but key
// names do not, so mswppapersize gives nothing.
const PrintCase kPrintCases[] = {
    {"mswpFontSize=12", &PrintKeys::fontSize, 12},
    {"mswpFontSize=0", &PrintKeys::fontSize, std::nullopt},
    {"mswpFontSize=-4", &PrintKeys::fontSize, std::nullopt},
    {"mswpFontSize=400", &PrintKeys::fontSize, kMaxPrintFontSize},
    {"mswpFontSize=2000000000", &PrintKeys::fontSize, kMaxPrintFontSize},
    {"mswpFontSize=99999999999", &PrintKeys::fontSize, kMaxPrintFontSize},
    {"mswpLeftMargin=15", &PrintKeys::leftMargin, 15},
    {"mswpLeftMargin=0", &PrintKeys::leftMargin, std::nullopt},
    {"mswpLeftMargin=2147483647", &PrintKeys::leftMargin, kMaxPrintLeftMargin},
    {"mswpOrientation=PORTRAIT", &PrintKeys::portrait, 1},
    {"mswpOrientation=landscape", &PrintKeys::portrait, 0},
    {"mswpOrientation=sideways", &PrintKeys::portrait, std::nullopt},
    {"mswpFont=SWISS", &PrintKeys::fontIndex, 0},
    {"mswpFont=roman", &PrintKeys::fontIndex, 1},
    {"mswpFont=Decorative", &PrintKeys::fontIndex, 2},
    {"mswpFont=MODERN", &PrintKeys::fontIndex, 3},
    {"mswpFont=script", &PrintKeys::fontIndex, 4},
    {"mswpFont=SyStEm", &PrintKeys::fontIndex, 5},
    {"mswpFont=Arial", &PrintKeys::fontIndex, std::nullopt},
    {"mswpFont=", &PrintKeys::fontIndex, std::nullopt},
    {"mswpPaperSize=letter", &PrintKeys::paperIndex, 0},
    {"mswpPaperSize=LEGAL", &PrintKeys::paperIndex, 1},
    {"mswpPaperSize=Tabloid", &PrintKeys::paperIndex, 2},
    {"mswpPaperSize=a3", &PrintKeys::paperIndex, 3},
    {"mswpPaperSize=A4", &PrintKeys::paperIndex, 4},
    {"mswpPaperSize=A5", &PrintKeys::paperIndex, std::nullopt},
    {"mswppapersize=A4", &PrintKeys::paperIndex, std::nullopt},
};

// Numbers above 0 only, and within the bounds a page can take.
TEST(ConfigPrintKeysTest, WordsInAnyCaseAndPositiveNumbersOnly) {
  for (const PrintCase& row : kPrintCases) {
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    const PrintKeys keys = configured.Apply(row.file);
    EXPECT_EQ(keys.*row.field, row.expected) << row.file;
    // No other field is touched.
    int present = 0;
    // The row's own field is skipped, so the count must be 0 whether or not the row expects a
    // value.
    for (auto field : {&PrintKeys::fontSize, &PrintKeys::leftMargin, &PrintKeys::portrait,
                       &PrintKeys::fontIndex, &PrintKeys::paperIndex}) {
      if (field != row.field && (keys.*field).has_value()) ++present;
    }
    EXPECT_EQ(present, 0) << row.file;
  }
}

}  // namespace
