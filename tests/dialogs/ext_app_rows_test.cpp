/*
 * Checks the logic behind the external applications panel without its window. ChangedRows compares
 * the stored texts with the shown ones and gives the indexes of the rows that differ. The table
 * kExtAppRows ties each row to a member of AppGlobals, a configuration key, a built-in value and a
 * browse button, and the second test follows those ties row by row.
 */
#include "dialogs/ext_app_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_globals.h"

namespace {

// The five texts stand in row order: browser, mail client, file manager, help program, help file.
// The expected indexes 0 to 4 below count in that order.
ExtAppTexts Texts(const char* a, const char* b, const char* c, const char* d, const char* e) {
  return {vqString(a), vqString(b), vqString(c), vqString(d), vqString(e)};
}

TEST(ExtAppRowsTest, ChangedRowsCompareEveryByteAndTheLength) {
  const ExtAppTexts stored = Texts("firefox", "", "files", "Windows default application",
                                   "/opt/q/docs/index.htm");
  struct Case {
    const char* what;
    ExtAppTexts shown;
    std::vector<int> expected;
  };
  // Expected indexes are in ascending order, and an unchanged set gives an empty list. The row
  // with a trailing space shows that shown texts are not trimmed before comparing: one more byte
  // makes row 3 count as changed.
  const Case cases[] = {
      {"same", stored, {}},
      {"case only", Texts("Firefox", "", "files", "Windows default application",
                          "/opt/q/docs/index.htm"), {0}},
      {"empty stored, text shown", Texts("firefox", "mutt", "files",
                                         "Windows default application",
                                         "/opt/q/docs/index.htm"), {1}},
      {"emptied", Texts("firefox", "", "", "Windows default application",
                        "/opt/q/docs/index.htm"), {2}},
      {"longer by a space", Texts("firefox", "", "files", "Windows default application ",
                                  "/opt/q/docs/index.htm"), {3}},
      {"help file and browser", Texts("chromium", "", "files", "Windows default application",
                                      "/tmp/help.htm"), {0, 4}},
  };
  for (const Case& row : cases) EXPECT_EQ(ChangedRows(stored, row.shown), row.expected) << row.what;
}

TEST(ExtAppRowsTest, EachRowEditsItsMemberUnderItsKeyWithItsBuiltInValue) {
  AppGlobals app;
  // The order here is browser, mail, help, files, while the panel's rows put the file manager
  // before the help program. Using a row's index directly would therefore swap the built-in values
  // of rows 2 and 3.
  app.defaultApplications = {vqString("browser-default"), vqString("mail-default"),
                             vqString("help-default"), vqString("files-default")};
  app.defaultHelpFile = "/opt/q/docs/index.htm";
  // Every member gets a different letter, so a row tied to the wrong member shows up as a wrong
  // stored value.
  app.webBrowser = "w";
  app.mailClient = "m";
  app.fileManager = "f";
  app.helpLauncher = "h";
  app.helpFile = "d";
  struct Expected {
    const char* label;
    const char* key;
    const char* stored;
    const char* builtIn;
    const char* title;
  };
  // The file manager takes the fourth built-in text and the help program the third.
  const Expected expected[kExtAppRowCount] = {
      {"Web Browser", "WebBrowser", "w", "browser-default",
       "Browsing for Web Browser Application..."},
      {"Mail Client", "MailClient", "m", "mail-default",
       "Browsing for Mail Client Application..."},
      {"File Manager", "FileManager", "f", "files-default",
       "Browsing for File Manager Application..."},
      {"Help Program", "OnLineHelpLaunch", "h", "help-default",
       "Browsing for Help Launch Application..."},
      {"Help File", "HelpFileName", "d", "/opt/q/docs/index.htm", "Browsing for Help File..."},
  };
  for (int r = 0; r < kExtAppRowCount; ++r) {
    const ExtAppRow& row = kExtAppRows[static_cast<size_t>(r)];
    const Expected& want = expected[r];
    EXPECT_STREQ(row.label, want.label);
    EXPECT_STREQ(row.key, want.key);
    // row.member is a pointer to a member of AppGlobals, so the same table entry can both read and
    // edit the setting it stands for.
    EXPECT_STREQ((app.*row.member).c_str(), want.stored) << want.label;
    EXPECT_STREQ(ExtAppBuiltInValue(app, row).c_str(), want.builtIn) << want.label;
    EXPECT_STREQ(row.browseTitle, want.title);
    // Browse ids must run without gaps in row order: row 3 has kExtAppsFirstBrowseId + 3. That
    // lets a row be worked out from its button's id by subtraction.
    EXPECT_EQ(row.browseId, kExtAppsFirstBrowseId + r);
  }
}

}  // namespace
