// The conversation printout's page arithmetic, free of the toolkit so that it can be checked
// without a display or a printer.
//
// Units: the printout draws in logical units scaled so that one unit is one screen pixel of the
// printed page; `unitsPerMM` (u) converts millimetres, counted 25.1 to the inch. W and H are the
// page's width and height in whole millimetres, L and T the left and top margins in millimetres.
// Every lines-per-page result is at least 1, so a page count always ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The scales of one device context: printer over screen resolution, units per millimetre, and the
// user scale to set (1 x printerScale on paper; smaller in a preview's bitmap).
struct PrintScale {
  float printerScale = 1.0f;
  float unitsPerMM = 1.0f;
  float overallScale = 1.0f;
};

// REQUIRES: ppiPrinterX > 0, ppiScreenX > 0, pageWidthPixels > 0.
PrintScale ComputePrintScale(int ppiPrinterX, int ppiScreenX, int dcWidthPixels,
                             int pageWidthPixels);

// Pages for `lineCount` lines at `linesPerPage` a page: rounded up, at least 1 (a lines-per-page
// below 1 counts as 1).
int PrintPageCount(int lineCount, int linesPerPage);

// The estimated height of a body line for a font of `fontSize` points, in units.
int EstimatedLineHeight(int fontSize);

// Lines per page estimated from the font size (used for the preview), at least 1.
int EstimateLinesPerPage(float unitsPerMM, int pageHeightMM, float topMargin, int fontSize);

// Lines per page measured with the text heights of the printer's fonts (used for printing), at
// least 1: the header allowance `headerHeight`, the footer's `footerHeight` and a body line's
// `lineHeight` (below 1 counts as 1).
int MeasureLinesPerPage(float unitsPerMM, int pageHeightMM, float topMargin, int headerHeight,
                        int footerHeight, int lineHeight);

// Positions on the page, in units.
struct PageLayout {
  float leftMarginUnits = 0;  // x of every body line and of the header's left text
  float topMarginUnits = 0;   // y of the first body line
  float bottomLimit = 0;      // a body line below this is drawn one row up
  float headerY = 0;
  float headerRightEdge = 0;  // the header's right text ends here
  float footerY = 0;
  float printableWidth = 0;   // a body line wider than this is broken
};

PageLayout ComputePageLayout(float unitsPerMM, int pageWidthMM, int pageHeightMM,
                             float leftMargin, float topMargin);

// The x of a footer text `textWidth` units wide, centred between the margins.
float FooterX(float unitsPerMM, int pageWidthMM, float leftMargin, float textWidth);

// A conversation line as printed: carriage returns and line feeds removed; an empty line " ".
std::string PrintableLine(const std::string& line);

// Breaks a UTF-8 `line` into pieces no wider than `width` by `measure` (the width of a text): at
// the last blank that lets the piece fit (the blank itself is dropped), else between characters;
// every piece holds at least one character. A line that fits is returned whole.
std::vector<std::string> BreakPrintLine(const std::string& line, double width,
                                        const std::function<double(const std::string&)>& measure);
