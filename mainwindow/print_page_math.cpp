/*
 * Computes the geometry of a printed page and splits text to fit it. The scales come first,
 * because their unitsPerMM feeds the line counts, the layout and the footer position; the lines
 * per page then give the page count. The functions share no state, and text widths come from a
 * callback.
 */
#include "mainwindow/print_page_math.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMillimetresPerInch = 25.1;
// The footer allowance of the estimate: trunc(15 / 1.7 + 15).
constexpr int kEstimatedFooterUnits = 23;
// The line height factor, kept as the 32-bit float it has always been (1.7000000477).
constexpr float kLineHeightDivisor = 1.7f;

// Drops the fraction toward zero, so 12.9 gives 12 and -12.9 gives -12.
int Truncate(double value) { return static_cast<int>(value); }

// True for the first byte of a UTF-8 character (not a continuation byte).
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The end of the character that starts at `at`.
size_t NextCharacter(const std::string& text, size_t at) {
  // Stepping once before the test guarantees progress, even when `at` stands on a stray
  // continuation byte.
  ++at;
  while (at < text.size() && !StartsCharacter(text[at])) ++at;
  return at;
}

}  // namespace

PrintScale ComputePrintScale(int ppiPrinterX, int ppiScreenX, int dcWidthPixels,
                             int pageWidthPixels) {
  PrintScale scale;
  scale.printerScale = static_cast<float>(static_cast<double>(ppiPrinterX) / ppiScreenX);
  // The printer's resolution cancels out: 600 ppi on paper and 100 on screen give printerScale 6
  // and 600 / (6 * 25.1), about 3.98 units per millimetre.
  scale.unitsPerMM =
      static_cast<float>(ppiPrinterX / (static_cast<double>(scale.printerScale) * kMillimetresPerInch));
  scale.overallScale = static_cast<float>(static_cast<double>(dcWidthPixels) / pageWidthPixels *
                                          scale.printerScale);
  return scale;
}

int PrintPageCount(int lineCount, int linesPerPage) {
  const int perPage = std::max(linesPerPage, 1);
  if (lineCount <= perPage) return 1;
  // Subtracting 1 first keeps an exact fit from adding an empty page: at 50 a page, 100 lines give
  // 99 / 50 + 1 = 2 and 101 give 3.
  return (lineCount - 1) / perPage + 1;
}

int EstimatedLineHeight(int fontSize) {
  // For 12 points, 12 + 12 / 1.7 is about 19.06, so 19 units.
  return Truncate(fontSize + fontSize / static_cast<double>(kLineHeightDivisor));
}

int EstimateLinesPerPage(float unitsPerMM, int pageHeightMM, float topMargin, int fontSize) {
  const double bottom = (pageHeightMM - Truncate(topMargin)) * static_cast<double>(unitsPerMM);
  const double top = static_cast<double>(unitsPerMM) * topMargin;
  const int lineHeight = std::max(EstimatedLineHeight(fontSize), 1);
  // With 4 units per mm, height 297, margin 10 and 12 points: (1148 - 23 - 40) / 19 is about 57.1,
  // so 57 lines.
  return std::max(Truncate((bottom - kEstimatedFooterUnits - top) / lineHeight), 1);
}

int MeasureLinesPerPage(float unitsPerMM, int pageHeightMM, float topMargin, int headerHeight,
                        int footerHeight, int lineHeight) {
  double y = static_cast<double>(unitsPerMM) * topMargin + headerHeight;
  const double bottom = (pageHeightMM - Truncate(topMargin)) * static_cast<double>(unitsPerMM);
  const int step = std::max(lineHeight, 1);
  int count = 0;
  // The line whose step reaches the limit is still counted: from y 100 with step 20 and limit 150,
  // y goes 120, 140, 160 and the count is 3. Running the body before the test gives at least 1.
  do {
    y += step;
    ++count;
  } while (y < bottom - footerHeight);
  return count;
}

PageLayout ComputePageLayout(float unitsPerMM, int pageWidthMM, int pageHeightMM,
                             float leftMargin, float topMargin) {
  const double u = unitsPerMM;
  PageLayout layout;
  layout.leftMarginUnits = static_cast<float>(u * leftMargin);
  layout.topMarginUnits = static_cast<float>(u * topMargin);
  layout.bottomLimit = static_cast<float>((pageHeightMM - static_cast<double>(topMargin)) * u);
  layout.headerY = static_cast<float>(Truncate(topMargin / 2.0) * u);
  layout.headerRightEdge =
      static_cast<float>(pageWidthMM * u - (static_cast<double>(leftMargin) + 5) * u);
  layout.footerY = static_cast<float>((pageHeightMM - Truncate(topMargin)) * u);
  layout.printableWidth = static_cast<float>((pageWidthMM - Truncate(leftMargin)) * u);
  return layout;
}

float FooterX(float unitsPerMM, int pageWidthMM, float leftMargin, float textWidth) {
  const int left = Truncate(leftMargin);
  // The truncated margin cancels out, leaving the middle of the page: width 210 and margin 10 give
  // 95 + 10 = 105 mm, less half the text's width.
  return static_cast<float>(((pageWidthMM - 2.0 * left) / 2.0 + left) * unitsPerMM -
                            textWidth / 2.0);
}

std::string PrintableLine(const std::string& line) {
  std::string text;
  text.reserve(line.size());
  for (char c : line)
    if (c != '\r' && c != '\n') text += c;
  if (text.empty()) text.push_back(' ');
  return text;
}

std::vector<std::string> BreakPrintLine(const std::string& line, double width,
                                        const std::function<double(const std::string&)>& measure) {
  std::vector<std::string> pieces;
  std::string rest = line;
  while (!rest.empty() && measure(rest) > width) {
    // The longest run of whole characters that fits, at least one.
    size_t fits = NextCharacter(rest, 0);
    // Grows the prefix one character at a time and measures it whole each time, stopping at the
    // first that is too wide.
    while (fits < rest.size()) {
      const size_t end = NextCharacter(rest, fits);
      if (measure(rest.substr(0, end)) > width) break;
      fits = end;
    }
    // The last blank that ends a non-empty piece that fits: inside the run or just after it.
    size_t blank = std::string::npos;
    // The search may start on the byte just after the run, so "hello world" with room for five
    // characters splits into "hello" and "world". Stopping above 0 keeps a leading blank from
    // making an empty piece, and the min keeps the index inside the text.
    for (size_t i = std::min(fits, rest.size() - 1); i > 0; --i) {
      if (rest[i] == ' ') {
        blank = i;
        break;
      }
    }
    if (blank != std::string::npos) {
      pieces.push_back(rest.substr(0, blank));
      rest.erase(0, blank + 1);
    } else {
      pieces.push_back(rest.substr(0, fits));
      rest.erase(0, fits);
    }
  }
  // A line cut at its final blank leaves nothing over and adds no empty piece, while an empty
  // input still returns one empty piece.
  if (!rest.empty() || pieces.empty()) pieces.push_back(rest);
  return pieces;
}
