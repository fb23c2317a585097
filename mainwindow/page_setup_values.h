// The page setup's settings as plain values, and what an Accept changes: no toolkit in it, so the
// comparison and the words written are tested without a display.
#pragma once

#include <vector>

#include "support/text/vq_string.h"

class AppGlobals;
class PrintSettings;

// The sliders' range.
inline constexpr int kPageSetupSliderMin = 1;
inline constexpr int kPageSetupSliderMax = 20;

struct PageSetupValues {
  int fontSize = 9;
  float leftMargin = 10.0f;  // the slider shows whole numbers
  int portrait = 1;          // the orientation choice's index
  int fontIndex = 0;
  int paperIndex = 0;
  vqString documentName;
};

// The stored settings: the print settings and the app's document name.
PageSetupValues StoredPageSetupValues(const PrintSettings& settings, const AppGlobals& app);

// The values a freshly loaded dialog shows for `stored`: the sliders hold the nearest end of their
// range and the margin loses its fraction; the rest as stored.
PageSetupValues ShownPageSetupValues(const PageSetupValues& stored);

// What Default shows: the built-in settings, with the stored document name kept.
PageSetupValues DefaultPageSetupValues(const PageSetupValues& stored);

enum class PageSetupField { kPaper, kOrientation, kFontSize, kFont, kLeftMargin, kDocumentName };

struct PageSetupChange {
  PageSetupField field;
  const char* key;  // the configuration key
  vqString value;   // the text written under it
};

// The settings `shown` changes against `stored`, in the order they are saved: paper, orientation,
// font size, font, left margin, document name (case-sensitive). Choice indexes outside their
// table write an empty word. The count is the dialog's "modified" count.
std::vector<PageSetupChange> PageSetupChanges(const PageSetupValues& stored,
                                              const PageSetupValues& shown);

// Stores one change of `shown` into the settings and the app (paper and orientation also
// recompute their print ids).
void ApplyPageSetupChange(PageSetupField field, const PageSetupValues& shown,
                          PrintSettings& settings, AppGlobals& app);
