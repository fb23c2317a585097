/*
 * Follows page setup values from the dialog to the saved keys and back. PageSetupChanges compares
 * stored with shown values and yields key and word pairs, ApplyPageSetupChange puts a change into
 * the running settings, and ReadPrintKeys with ApplyPrintKeys restores written keys at start-up.
 * The tests check each step alone, then write real ini files to check that the writing and reading
 * sides agree on every item's index.
 */
#include "mainwindow/page_setup_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "app/print_settings.h"
#include "mainwindow/print_choices.h"
#include "support/files/profile.h"
#include "tests/common/scratch_folder.h"
#include "windows_common/config_key_writer.h"

namespace {

// Base for the comparisons: the type's own defaults plus a document name, so a test edits only the
// members it is about.
PageSetupValues Stored() {
  PageSetupValues values;
  values.documentName = "Conversation";
  return values;
}

using KeyValuePairs = std::vector<std::pair<std::string, std::string>>;

// Drops the field of each change and keeps the key and the text, taking the text by its length, so
// a whole list can be compared with one EXPECT_EQ.
KeyValuePairs KeysAndValues(const std::vector<PageSetupChange>& changes) {
  KeyValuePairs pairs;
  for (const PageSetupChange& change : changes) {
    pairs.emplace_back(change.key, std::string(change.value.c_str(), change.value.Length()));
  }
  return pairs;
}

// Indexes are written as words (paper 4 as "A4", portrait 0 as "Landscape") and whole margins
// without decimals (3.0f as "3"). A name that differs only in case counts as changed.
TEST(PageSetupValuesTest, ChangesGiveTheirKeysAndWordsInSavingOrder) {
  struct Case {
    const char* what;
    void (*edit)(PageSetupValues&);
    KeyValuePairs expected;
  };
  const Case cases[] = {
      {"nothing", [](PageSetupValues&) {}, {}},
      {"paper A4", [](PageSetupValues& v) { v.paperIndex = 4; }, {{"mswpPaperSize", "A4"}}},
      {"landscape", [](PageSetupValues& v) { v.portrait = 0; },
       {{"mswpOrientation", "Landscape"}}},
      {"font size", [](PageSetupValues& v) { v.fontSize = 14; }, {{"mswpFontSize", "14"}}},
      {"font", [](PageSetupValues& v) { v.fontIndex = 5; }, {{"mswpFont", "System"}}},
      {"margin", [](PageSetupValues& v) { v.leftMargin = 3.0f; }, {{"mswpLeftMargin", "3"}}},
      {"name case only", [](PageSetupValues& v) { v.documentName = "conversation"; },
       {{"mswpDocumentName", "conversation"}}},
      {"all, in order",
       [](PageSetupValues& v) {
         // The members are edited in the reverse of the expected order, so the order of the result
         // must come from PageSetupChanges and not from the edits.
         v.documentName = "Notes";
         v.leftMargin = 20.0f;
         v.fontIndex = 1;
         v.fontSize = 1;
         v.portrait = 0;
         v.paperIndex = 3;
       },
       {{"mswpPaperSize", "A3"},
        {"mswpOrientation", "Landscape"},
        {"mswpFontSize", "1"},
        {"mswpFont", "Roman"},
        {"mswpLeftMargin", "20"},
        {"mswpDocumentName", "Notes"}}},
  };
  for (const Case& row : cases) {
    PageSetupValues shown = Stored();
    row.edit(shown);
    EXPECT_EQ(KeysAndValues(PageSetupChanges(Stored(), shown)), row.expected) << row.what;
  }
}

TEST(PageSetupValuesTest, StoredValuesTheSlidersCannotShowCountAsModified) {
  struct Case {
    int fontSize;
    float leftMargin;
    size_t changes;
  };
  // Font sizes 25 and 0 and margins 10.5 and 0.5 each come back altered, giving one change. In the
  // last row both values are altered, giving two; 9 with 10.0 passes through unaltered.
  const Case cases[] = {{9, 10.0f, 0}, {25, 10.0f, 1}, {0, 10.0f, 1},
                        {9, 10.5f, 1}, {9, 0.5f, 1},   {30, 25.0f, 2}};
  for (const Case& row : cases) {
    PageSetupValues stored = Stored();
    stored.fontSize = row.fontSize;
    stored.leftMargin = row.leftMargin;
    const PageSetupValues shown = ShownPageSetupValues(stored);
    EXPECT_GE(shown.fontSize, kPageSetupSliderMin);
    EXPECT_LE(shown.fontSize, kPageSetupSliderMax);
    EXPECT_EQ(PageSetupChanges(stored, shown).size(), row.changes)
        << row.fontSize << " " << row.leftMargin;
  }
}

// Only the three edited members differ from the defaults: A4 becomes Letter, Landscape becomes
// Portrait, 12 becomes 9. The document name is taken from the stored values, so no
// mswpDocumentName pair appears.
TEST(PageSetupValuesTest, DefaultKeepsTheStoredDocumentName) {
  PageSetupValues stored = Stored();
  stored.fontSize = 12;
  stored.portrait = 0;
  stored.paperIndex = 4;
  const PageSetupValues defaults = DefaultPageSetupValues(stored);
  EXPECT_STREQ(defaults.documentName.c_str(), "Conversation");
  EXPECT_EQ(KeysAndValues(PageSetupChanges(stored, defaults)),
            (KeyValuePairs{{"mswpPaperSize", "Letter"},
                   {"mswpOrientation", "Portrait"},
                   {"mswpFontSize", "9"}}));
}

TEST(PageSetupValuesTest, ApplyingAChangeStoresItAndItsPrintId) {
  AppGlobals app;
  PrintSettings settings;
  PageSetupValues shown = Stored();
  shown.paperIndex = 4;
  shown.portrait = 0;
  shown.documentName = "Minutes";
  // Each call applies one field, although the whole of shown is passed. No change names the font
  // size, so settings keeps its initial 9, and the document name goes to app rather than to
  // settings.
  for (const PageSetupChange& change : PageSetupChanges(Stored(), shown)) {
    ApplyPageSetupChange(change.field, shown, settings, app);
  }
  EXPECT_EQ(settings.paperIndex, 4);
  EXPECT_EQ(settings.paperId, wxPAPER_A4);
  EXPECT_EQ(settings.portrait, 0);
  EXPECT_EQ(settings.orientation, wxLANDSCAPE);
  EXPECT_EQ(settings.fontSize, 9);
  EXPECT_STREQ(app.printDocumentName.c_str(), "Minutes");
}

// Every item the dialog can write is read back by start-up as the index it was written from.
TEST(PageSetupValuesTest, EveryWrittenItemReadsBackAsItsIndex) {
  struct Choice {
    const PrintChoiceItem* items;
    int count;
    void (*select)(PageSetupValues&, int);
    // An empty optional is unequal to every int, so a key that was never read fails the index
    // check below just as a wrong index does.
    std::optional<int> PrintKeys::*read;
  };
  const Choice choices[] = {
      {kOrientationChoices, kOrientationChoiceCount,
       [](PageSetupValues& v, int i) { v.portrait = i; }, &PrintKeys::portrait},
      {kFontChoices, kFontChoiceCount, [](PageSetupValues& v, int i) { v.fontIndex = i; },
       &PrintKeys::fontIndex},
      {kPaperChoices, kPaperChoiceCount, [](PageSetupValues& v, int i) { v.paperIndex = i; },
       &PrintKeys::paperIndex},
  };
  for (const Choice& choice : choices) {
    for (int index = 0; index < choice.count; ++index) {
      // A fresh folder for each item, so a key written for an earlier item cannot satisfy the
      // check for this one.
      ScratchFolder scratch;
      AppGlobals app;
      app.iniPath = vqString(scratch.File("quorin.ini").c_str());
      PageSetupValues stored = Stored();
      stored.portrait = stored.fontIndex = stored.paperIndex = -1;  // every item differs
      PageSetupValues shown = stored;
      // shown started as a copy of stored, so this is the only difference and just the chosen
      // item's key is written.
      choice.select(shown, index);
      ConfigKeyWriter writer(app);
      for (const PageSetupChange& change : PageSetupChanges(stored, shown)) {
        ASSERT_TRUE(writer.WriteText(change.key, change.value)) << change.key;
      }
      vqProfile profile;
      ASSERT_EQ(profile.Open(app.iniPath.c_str()), 1);
      const PrintKeys keys = ReadPrintKeys(profile);
      EXPECT_EQ(keys.*choice.read, index) << choice.items[index].text;
      PrintSettings settings;
      ApplyPrintKeys(keys, settings);
      // The address of the table tells which choice is running. Orientation and paper items also
      // carry the wx value that the settings must end up with.
      if (choice.items == kOrientationChoices) {
        EXPECT_EQ(settings.orientation, kOrientationChoices[index].value);
      }
      if (choice.items == kPaperChoices) {
        EXPECT_EQ(settings.paperId, kPaperChoices[index].value);
      }
    }
  }
}

// Indexes on either side of the list, 6 and -1, give the Swiss family, while 5, written as
// "System", gives the default family.
TEST(PageSetupValuesTest, FontFamiliesFallBackToSwiss) {
  EXPECT_EQ(PrintFontFamily(1), wxFONTFAMILY_ROMAN);
  EXPECT_EQ(PrintFontFamily(5), wxFONTFAMILY_DEFAULT);
  EXPECT_EQ(PrintFontFamily(6), wxFONTFAMILY_SWISS);
  EXPECT_EQ(PrintFontFamily(-1), wxFONTFAMILY_SWISS);
}

}  // namespace
