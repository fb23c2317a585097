// The boxes the print commands end with, and the papers the printout takes.
#include "mainwindow/print_outcome.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Building a std::string from a null pointer is undefined, and "(none)" also keeps "no box" apart
// from a box with empty text.
std::string Text(const char* value) { return value == nullptr ? "(none)" : value; }

TEST(PrintOutcomeTest, RunOutcomesAndTheirBoxes) {
  struct Case { bool printed, error, layoutFailed; const char* text; const char* caption; };
  // The flags are weighed in order: printed decides first, then error, and layoutFailed only
  // chooses between the two error boxes. Without an error it changes nothing, so {false, false,
  // true} still reads as canceled.
  const Case cases[] = {
      {true, false, false, nullptr, nullptr},
      {true, true, true, nullptr, nullptr},  // printed wins over a stale error
      {false, false, false, "Print operation canceled", "Printing"},
      {false, false, true, "Print operation canceled", "Printing"},
      {false, true, false,
       "There was a problem printing.\nPerhaps your current printer is not set correctly?",
       "Printing"},
      {false, true, true,
       "There was a initializing the printer.\nPerhaps your current printer is not set correctly?",
       "Initializing Printer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.printed) + std::to_string(c.error) +
                 std::to_string(c.layoutFailed));
    const PrintOutcomeBox box = OutcomeBox(ClassifyPrintRun(c.printed, c.error, c.layoutFailed));
    EXPECT_EQ(Text(box.text), Text(c.text));
    EXPECT_EQ(Text(box.caption), Text(c.caption));
  }
  const PrintOutcomeBox preview = OutcomeBox(PrintOutcome::kPreviewFailed);
  EXPECT_EQ(Text(preview.caption), "Previewing");
}

// The accepted ids have gaps, and the refused ones probe them: 4 and 5 after 3, 9 after 8, 13
// after 12. A plain range test from 1 to 12 would fail here.
TEST(PrintOutcomeTest, SupportedPapers) {
  for (int id : {1, 2, 3, 8, 12}) EXPECT_TRUE(SupportedPaperId(id)) << id;
  for (int id : {0, 4, 5, 9, 13, 200, -1}) EXPECT_FALSE(SupportedPaperId(id)) << id;
}

}  // namespace
