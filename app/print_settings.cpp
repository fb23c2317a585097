/*
 * Copies the print keys that carry a value into the settings and derives orientation and paperId
 * again, which follow portrait and paperIndex only when their Apply methods run.
 */
#include "app/print_settings.h"

#include <iterator>

void PrintSettings::ApplyOrientation() {
  orientation = portrait != 0 ? kPrintPortrait : kPrintLandscape;
}

void PrintSettings::ApplyPaperSize() {
  // Index 4 gives id 3 (A4); -1 or 5 lies outside the five entries and gives Letter.
  const bool known = paperIndex >= 0 && paperIndex < static_cast<int>(std::size(kPaperIds));
  paperId = known ? kPaperIds[paperIndex] : kPaperLetter;
}

void ApplyPrintKeys(const PrintKeys& keys, PrintSettings& settings) {
  if (keys.fontSize) settings.fontSize = *keys.fontSize;
  if (keys.leftMargin) settings.leftMargin = static_cast<float>(*keys.leftMargin);
  if (keys.portrait) {
    settings.portrait = *keys.portrait;
    settings.ApplyOrientation();
  }
  if (keys.paperIndex) {
    settings.paperIndex = *keys.paperIndex;
    settings.ApplyPaperSize();
  }
  if (keys.fontIndex) settings.fontIndex = *keys.fontIndex;
}

namespace {
constinit PrintSettings programPrintSettings;
}  // namespace

PrintSettings* const gPrintSettings = &programPrintSettings;
