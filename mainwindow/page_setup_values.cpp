/*
 * Compares and stores page setup values without touching a control. The dialog takes the stored
 * values, fits them to its sliders with ShownPageSetupValues, and hands what the user left to
 * PageSetupChanges; each entry of that list then goes through ApplyPageSetupChange and is written
 * under its key. Of the functions here, only ApplyPageSetupChange alters the settings or the app.
 */
#include "mainwindow/page_setup_values.h"

#include <algorithm>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "app/print_settings.h"
#include "mainwindow/print_choices.h"

namespace {

// An index outside the table, such as the -1 of an empty selection, gives an empty word instead of
// reading past the array.
const char* ItemText(const PrintChoiceItem* items, int count, int index) {
  return index >= 0 && index < count ? items[index].text : "";
}

vqString Decimal(int value) {
  vqString text;
  text << static_cast<long>(value);
  return text;
}

}  // namespace

PageSetupValues StoredPageSetupValues(const PrintSettings& settings, const AppGlobals& app) {
  PageSetupValues values;
  values.fontSize = settings.fontSize;
  values.leftMargin = settings.leftMargin;
  values.portrait = settings.portrait;
  values.fontIndex = settings.fontIndex;
  values.paperIndex = settings.paperIndex;
  values.documentName = app.printDocumentName;
  return values;
}

PageSetupValues ShownPageSetupValues(const PageSetupValues& stored) {
  PageSetupValues shown = stored;
  shown.fontSize = std::clamp(stored.fontSize, kPageSetupSliderMin, kPageSetupSliderMax);
  // Clamped first and then cut to a whole number: 0.4 gives 1, 10.7 gives 10 and 25 gives 20.
  const int margin = static_cast<int>(
      std::clamp(stored.leftMargin, static_cast<float>(kPageSetupSliderMin),
                 static_cast<float>(kPageSetupSliderMax)));
  shown.leftMargin = static_cast<float>(margin);
  return shown;
}

PageSetupValues DefaultPageSetupValues(const PageSetupValues& stored) {
  // The defaults are the member initializers of PageSetupValues: font size 9, margin 10 and, by
  // the choice tables, Portrait, Swiss and Letter.
  PageSetupValues values;
  values.documentName = stored.documentName;
  return values;
}

std::vector<PageSetupChange> PageSetupChanges(const PageSetupValues& stored,
                                              const PageSetupValues& shown) {
  std::vector<PageSetupChange> changes;
  if (shown.paperIndex != stored.paperIndex) {
    changes.push_back({PageSetupField::kPaper, kKeyPrintPaperSize,
                       vqString(ItemText(kPaperChoices, kPaperChoiceCount, shown.paperIndex))});
  }
  if (shown.portrait != stored.portrait) {
    changes.push_back(
        {PageSetupField::kOrientation, kKeyPrintOrientation,
         vqString(ItemText(kOrientationChoices, kOrientationChoiceCount, shown.portrait))});
  }
  if (shown.fontSize != stored.fontSize) {
    changes.push_back({PageSetupField::kFontSize, kKeyPrintFontSize, Decimal(shown.fontSize)});
  }
  if (shown.fontIndex != stored.fontIndex) {
    // The word is written, not the number: font index 3 goes out as Modern.
    changes.push_back({PageSetupField::kFont, kKeyPrintFont,
                       vqString(ItemText(kFontChoices, kFontChoiceCount, shown.fontIndex))});
  }
  // A margin read from the slider is a whole number that a float holds exactly, so the exact
  // comparison is reliable and the cast loses nothing.
  if (shown.leftMargin != stored.leftMargin) {
    changes.push_back({PageSetupField::kLeftMargin, kKeyPrintLeftMargin,
                       Decimal(static_cast<int>(shown.leftMargin))});
  }
  if (shown.documentName.Compare(stored.documentName) != 0) {
    changes.push_back(
        {PageSetupField::kDocumentName, kKeyPrintDocumentName, shown.documentName});
  }
  return changes;
}

void ApplyPageSetupChange(PageSetupField field, const PageSetupValues& shown,
                          PrintSettings& settings, AppGlobals& app) {
  // Touches only the field named, so a setting without an entry in the change list keeps its
  // stored value.
  switch (field) {
    case PageSetupField::kPaper:
      settings.paperIndex = shown.paperIndex;
      // Recomputes the print id from the index, so the index has to be stored first.
      settings.ApplyPaperSize();
      break;
    case PageSetupField::kOrientation:
      settings.portrait = shown.portrait;
      settings.ApplyOrientation();
      break;
    case PageSetupField::kFontSize:
      settings.fontSize = shown.fontSize;
      break;
    case PageSetupField::kFont:
      settings.fontIndex = shown.fontIndex;
      break;
    case PageSetupField::kLeftMargin:
      settings.leftMargin = shown.leftMargin;
      break;
    case PageSetupField::kDocumentName:
      app.printDocumentName = shown.documentName;
      break;
  }
}
