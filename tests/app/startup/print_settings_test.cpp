// The print keys as start-up hands them to the print settings.
#include <ostream>
#include <string>

#include "startup_fixture.h"

namespace {

// Outside every id: shows whether start-up recomputed an id.
constexpr int kUntouched = -7;

// One configuration file and the print settings start-up must make of it. The choice (`portrait`,
// `paperIndex`) and the id derived from it (`orientation`, `paperId`) are checked apart, because
// the id is recomputed only when its key holds a word start-up knows.
struct PrintKeysCase {
  const char* name;
  std::string ini;
  int fontSize;
  float leftMargin;
  int portrait;
  int fontIndex;
  int paperIndex;
  int orientation;
  int paperId;
  std::string documentName;
};

// Cases print by their names.
void PrintTo(const PrintKeysCase& c, std::ostream* out) { *out << c.name; }

// The first row gives the defaults, and each later row differs from it only where its keys take
// effect. In the row of unusable values nothing differs, so a bad value leaves the default
// standing and the ids untouched.
const PrintKeysCase kPrintKeysCases[] = {
    {"no keys", "", 9, 10.0f, 1, 0, 0, kUntouched, kUntouched, "Quorin Session"},
    {"orientation in any case", "mswpOrientation=lAnDsCaPe\n", 9, 10.0f, 0, 0, 0, kPrintLandscape,
     kUntouched, "Quorin Session"},
    {"portrait recomputes the id too", "mswpOrientation=portrait\n", 9, 10.0f, 1, 0, 0,
     kPrintPortrait, kUntouched, "Quorin Session"},
    {"paper", "mswpPaperSize=tabloid\n", 9, 10.0f, 1, 0, 2, kUntouched, 8, "Quorin Session"},
    {"A3", "mswpPaperSize=a3\n", 9, 10.0f, 1, 0, 3, kUntouched, 12, "Quorin Session"},
    {"font, size and margin", "mswpFont=script\nmswpFontSize=14\nmswpLeftMargin=3\n", 14, 3.0f, 1,
     4, 0, kUntouched, kUntouched, "Quorin Session"},
    {"unknown words and numbers of 0 or less",
     "mswpOrientation=sideways\nmswpPaperSize=A5\nmswpFont=Comic\nmswpFontSize=0\n"
     "mswpLeftMargin=-4\n",
     9, 10.0f, 1, 0, 0, kUntouched, kUntouched, "Quorin Session"},
    {"the document name as it stands", "mswpDocumentName=Minutes of the Day\n", 9, 10.0f, 1, 0, 0,
     kUntouched, kUntouched, "Minutes of the Day"},
};

class PrintKeysTest : public StartupTest, public ::testing::WithParamInterface<PrintKeysCase> {};

TEST_P(PrintKeysTest, ReachThePrintSettings) {
  const PrintKeysCase& c = GetParam();
  const std::string ini = At("print.ini");
  WriteWhole(ini, c.ini);
  // Both marks must be set before Start, which writes its results into this same print_.
  print_.orientation = kUntouched;
  print_.paperId = kUntouched;

  std::unique_ptr<AppGlobals> app = Start({ini});
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(print_.fontSize, c.fontSize);
  // Exact comparison works here because 10 and 3 have exact float values.
  EXPECT_EQ(print_.leftMargin, c.leftMargin);
  EXPECT_EQ(print_.portrait, c.portrait);
  EXPECT_EQ(print_.fontIndex, c.fontIndex);
  EXPECT_EQ(print_.paperIndex, c.paperIndex);
  EXPECT_EQ(print_.orientation, c.orientation);
  EXPECT_EQ(print_.paperId, c.paperId);
  EXPECT_EQ(Text(app->printDocumentName), c.documentName);
}

// CaseName turns "font, size and margin" into "font__size_and_margin", as GoogleTest takes only
// letters, digits and underscores. Names must still differ after that change.
INSTANTIATE_TEST_SUITE_P(Cases, PrintKeysTest, ::testing::ValuesIn(kPrintKeysCases),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST(PrintSettingsTest, PaperAndOrientationIdsOfEveryIndex) {
  PrintSettings settings;
  EXPECT_EQ(settings.orientation, kPrintPortrait);
  EXPECT_EQ(settings.paperId, kPaperLetter);
  // Ids do not follow the order of the indexes: index 3 gives 12 and index 4 gives 3. The indexes
  // 5, -1 and 99 get the same id as index 0.
  const int paperIds[][2] = {{0, 1}, {1, 2}, {2, 8}, {3, 12}, {4, 3}, {5, 1}, {-1, 1}, {99, 1}};
  for (const auto& [index, id] : paperIds) {
    settings.paperIndex = index;
    settings.ApplyPaperSize();
    EXPECT_EQ(settings.paperId, id) << index;
  }
  // The 5 shows that `portrait` need not be exactly 1 to give the portrait id; 0 gives landscape.
  const int orientations[][2] = {{1, kPrintPortrait}, {0, kPrintLandscape}, {5, kPrintPortrait}};
  for (const auto& [portrait, id] : orientations) {
    settings.portrait = portrait;
    settings.ApplyOrientation();
    EXPECT_EQ(settings.orientation, id) << portrait;
  }
}

}  // namespace
