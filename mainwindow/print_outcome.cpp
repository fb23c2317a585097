/*
 * Reduces the flags of a print run to one outcome, maps an outcome to the wording of its message
 * box, and checks paper ids against a fixed list.
 */
#include "mainwindow/print_outcome.h"

namespace {
// Paper ids as the toolkit numbers them.
constexpr int kSupportedPaperIds[] = {1 /* Letter */, 2 /* Legal */, 3 /* A4 */, 8 /* Tabloid */,
                                      12 /* A3 */};
}  // namespace

PrintOutcome ClassifyPrintRun(bool printed, bool printerError, bool layoutFailed) {
  // The order matters: a printed run stays kPrinted whatever the other flags say, and layoutFailed
  // counts only together with printerError, so (false, false, true) is kCancelled.
  if (printed) return PrintOutcome::kPrinted;
  if (!printerError) return PrintOutcome::kCancelled;
  return layoutFailed ? PrintOutcome::kNotInitialized : PrintOutcome::kFailed;
}

PrintOutcomeBox OutcomeBox(PrintOutcome outcome) {
  switch (outcome) {
    case PrintOutcome::kPrinted:
      return {nullptr, nullptr};
    case PrintOutcome::kFailed:
      return {"There was a problem printing.\nPerhaps your current printer is not set correctly?",
              "Printing"};
    case PrintOutcome::kCancelled:
      return {"Print operation canceled", "Printing"};
    case PrintOutcome::kNotInitialized:
      return {"There was a initializing the printer.\nPerhaps your current printer is not set "
              "correctly?",
              "Initializing Printer"};
    case PrintOutcome::kPreviewFailed:
      return {"There was a problem previewing.\nPerhaps your current printer is not set "
              "correctly?",
              "Previewing"};
  }
  // Every enumerator returns above, so only a value cast from outside the enum gets here; like
  // kPrinted, it shows no box.
  return {nullptr, nullptr};
}

bool SupportedPaperId(int paperId) {
  for (int id : kSupportedPaperIds)
    if (id == paperId) return true;
  return false;
}
