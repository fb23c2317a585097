// PrintSettings: how the conversation is printed, as plain values: the body font's size and
// family, the left margin, the orientation and the paper. Start-up fills the program's one object
// from the configuration's print keys; the windows copy the orientation and paper id into the
// toolkit's print data, and the page setup changes the values at run time.
//
// Thread safety: the GUI thread (and start-up) only; no worker reads or writes it.
#pragma once

#include "app/config_keys.h"

// Orientation ids of the print data.
inline constexpr int kPrintPortrait = 1;
inline constexpr int kPrintLandscape = 2;

// Paper ids of the print data, by paper index (the index of the word in kPrintPaperWords).
inline constexpr int kPaperLetter = 1;
inline constexpr int kPaperIds[] = {kPaperLetter, 2 /* Legal */, 8 /* Tabloid */, 12 /* A3 */,
                                    3 /* A4 */};

class PrintSettings {
 public:
  // The defaults below; the orientation and paper id are those that follow from them, so the
  // program's object is ready before any code runs.
  constexpr PrintSettings() = default;

  // orientation := kPrintPortrait when `portrait` is non-zero, else kPrintLandscape.
  void ApplyOrientation();
  // paperId := the id of paperIndex in kPaperIds; kPaperLetter for an index outside it.
  void ApplyPaperSize();

  int linesPerPage = 39;     // body lines on one page; the printout works it out before each run
  int fontSize = 9;          // points of the body text
  float leftMargin = 10.0f;  // millimetres
  float topMargin = 20.0f;   // millimetres, top and bottom; nothing changes it
  int portrait = 1;          // 1 portrait, 0 landscape (the index in kPrintOrientationWords)
  int fontIndex = 0;         // the index in kPrintFontWords
  int paperIndex = 0;        // the index in kPrintPaperWords
  int orientation = kPrintPortrait;  // set by ApplyOrientation
  int paperId = kPaperLetter;        // set by ApplyPaperSize
};

// The print keys that carry a value replace their fields; ApplyOrientation runs when the
// orientation key gave one, ApplyPaperSize when the paper key did. Fields without a value keep
// theirs.
void ApplyPrintKeys(const PrintKeys& keys, PrintSettings& settings);

// The program's one PrintSettings (for the windows; nothing below them reads it).
extern PrintSettings* const gPrintSettings;
