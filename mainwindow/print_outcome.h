// The boxes the Print and Preview commands end with, by outcome. Plain texts, no toolkit.
#pragma once

enum class PrintOutcome { kPrinted, kFailed, kCancelled, kNotInitialized, kPreviewFailed };

struct PrintOutcomeBox {
  const char* text;     // null: no box
  const char* caption;
};

// What a print run came to: printed, or the printer's error (with the layout failed or not),
// else cancelled.
PrintOutcome ClassifyPrintRun(bool printed, bool printerError, bool layoutFailed);

PrintOutcomeBox OutcomeBox(PrintOutcome outcome);

// True for the paper ids the printout supports: Letter, Legal, A4, Tabloid, A3.
bool SupportedPaperId(int paperId);
