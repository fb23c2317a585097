// The printout's page arithmetic: page counts, the estimated and measured lines per page for real
// papers, the header and footer positions, and how over-long lines are broken.
#include "mainwindow/print_page_math.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PrintPageMathTest, PageCount) {
  struct Case { int lines, perPage, pages; };
  const Case cases[] = {{39, 39, 1}, {40, 39, 2}, {0, 39, 1},  {78, 39, 2}, {79, 39, 3},
                        {5, 0, 5},   {5, -3, 5},  {1, 1, 1},   {100000, 1, 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lines) + " at " + std::to_string(c.perPage));
    EXPECT_EQ(PrintPageCount(c.lines, c.perPage), c.pages);
  }
}

TEST(PrintPageMathTest, EstimatedLineHeightKeepsTheFloatDivisor) {
  struct Case { int size, height; };
  for (const Case& c : {Case{9, 14}, Case{10, 15}, Case{17, 26}, Case{20, 31}, Case{1, 1}}) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(EstimatedLineHeight(c.size), c.height);
  }
}

TEST(PrintPageMathTest, ScaleOnPaperAndInPreview) {
  // A 600 dpi printer against a 96 dpi screen; paper: the context is the whole page.
  const PrintScale paper = ComputePrintScale(600, 96, 4960, 4960);
  EXPECT_FLOAT_EQ(paper.printerScale, 6.25f);
  EXPECT_NEAR(paper.unitsPerMM, 96 / 25.1, 1e-4);
  EXPECT_FLOAT_EQ(paper.overallScale, 6.25f);
  // A preview bitmap a fifth of the page's width shrinks the page.
  EXPECT_FLOAT_EQ(ComputePrintScale(600, 96, 992, 4960).overallScale, 1.25f);
}

TEST(PrintPageMathTest, LinesPerPageForA4AndLetter) {
  const float u = static_cast<float>(96 / 25.1);  // 96 dpi screen units
  struct Case { const char* paper; int heightMM; int fontSize; int estimated; };
  // bottom = (H - 20) u, top = 20 u: (bottom - 23 - top) / line height.
  const Case cases[] = {{"A4", 297, 9, 68}, {"Letter", 279, 9, 63}, {"A4", 297, 20, 30},
                        {"A4", 297, 200, 3}, {"A4", 297, 700, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paper) + " " + std::to_string(c.fontSize));
    EXPECT_EQ(EstimateLinesPerPage(u, c.heightMM, 20.0f, c.fontSize), c.estimated);
  }
  // Measured: header 20 units, footer 25, lines of 15: from 20 u + 20 up to (277 u - 25).
  EXPECT_EQ(MeasureLinesPerPage(u, 297, 20.0f, 20, 25, 15), 63);
  EXPECT_EQ(MeasureLinesPerPage(u, 279, 20.0f, 20, 25, 15), 58);
  // A font taller than the page still gives one line; a zero line height counts as 1 and ends.
  EXPECT_EQ(MeasureLinesPerPage(u, 297, 20.0f, 2000, 25, 2000), 1);
  EXPECT_EQ(MeasureLinesPerPage(u, 297, 20.0f, 20, 25, 0), 938);
}

TEST(PrintPageMathTest, HeaderAndFooterPositions) {
  const float u = 4.0f;
  const PageLayout a4 = ComputePageLayout(u, 210, 297, 10.0f, 20.0f);
  EXPECT_FLOAT_EQ(a4.leftMarginUnits, 40.0f);
  EXPECT_FLOAT_EQ(a4.topMarginUnits, 80.0f);
  EXPECT_FLOAT_EQ(a4.headerY, 40.0f);                   // half the top margin
  EXPECT_FLOAT_EQ(a4.headerRightEdge, (210 - 15) * u);  // L + 5 mm from the right edge
  EXPECT_FLOAT_EQ(a4.footerY, 277 * u);
  EXPECT_FLOAT_EQ(a4.bottomLimit, 277 * u);
  EXPECT_FLOAT_EQ(a4.printableWidth, 200 * u);
  // A fractional margin: truncated where the positions use whole millimetres.
  const PageLayout odd = ComputePageLayout(u, 216, 279, 12.5f, 21.0f);
  EXPECT_FLOAT_EQ(odd.headerY, 10 * u);
  EXPECT_FLOAT_EQ(odd.footerY, 258 * u);
  EXPECT_FLOAT_EQ(odd.headerRightEdge, 216 * u - 17.5f * u);
  // The footer text is centred on the page: its middle at W / 2.
  EXPECT_FLOAT_EQ(FooterX(u, 210, 10.0f, 60.0f), 105 * u - 30.0f);
  EXPECT_FLOAT_EQ(FooterX(u, 216, 12.5f, 0.0f), 108 * u);
}

TEST(PrintPageMathTest, PrintableLine) {
  EXPECT_EQ(PrintableLine("hello\r\n"), "hello");
  EXPECT_EQ(PrintableLine("a\rb\nc"), "abc");
  EXPECT_EQ(PrintableLine(""), " ");
  EXPECT_EQ(PrintableLine("\r\n"), " ");
}

// One unit per byte, so widths are lengths.
double Bytes(const std::string& text) { return static_cast<double>(text.size()); }

std::string Joined(const std::vector<std::string>& pieces) {
  std::string all;
  for (const std::string& p : pieces) all += "[" + p + "]";
  return all;
}

TEST(PrintPageMathTest, BreaksLongLinesAtBlanksElseBetweenCharacters) {
  struct Case { const char* line; double width; const char* pieces; };
  const Case cases[] = {
      {"short", 10, "[short]"},
      {"", 10, "[]"},
      {"one two three four", 9, "[one two][three][four]"},
      {"abcdefghijklmnop", 6, "[abcdef][ghijkl][mnop]"},       // no blank: between characters
      {"ab averyveryverylongword c", 8, "[ab][averyver][yverylon][gword c]"},
      {"          ", 4, "[    ][    ]"},                       // blanks only: it ends
      {"exact fit", 5, "[exact][fit]"},                        // the blank right after the fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Joined(BreakPrintLine(c.line, c.width, Bytes)), c.pieces);
  }
}

TEST(PrintPageMathTest, LongLineBreaksIntoFittingPiecesKeepingEveryWord) {
  std::string line;
  for (int i = 0; i < 60; ++i) line += "word" + std::to_string(i) + " ";  // about 400 bytes
  const std::vector<std::string> pieces = BreakPrintLine(line, 80, Bytes);
  std::string rejoined;
  for (const std::string& p : pieces) {
    EXPECT_LE(p.size(), 80u);
    rejoined += p + " ";
  }
  EXPECT_EQ(rejoined.substr(0, line.size() - 1), line.substr(0, line.size() - 1));
  // Multi-byte characters are never split.
  const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // four two-byte characters
  EXPECT_EQ(Joined(BreakPrintLine(accents, 5, Bytes)), "[\xC3\xA9\xC3\xA9][\xC3\xA9\xC3\xA9]");
}

}  // namespace
