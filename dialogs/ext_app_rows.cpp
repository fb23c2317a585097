/*
 * Holds the table that ties each row of the external applications dialog to its program value,
 * configuration key and built-in text, with the two rules that work on rows. A row's position in
 * the table is also its index in ExtAppTexts and its offset from the first Browse id, so these
 * must change together.
 */
#include "dialogs/ext_app_rows.h"

#include <cstring>

#include "app/app_globals.h"
#include "app/config_keys.h"

// The file manager takes the fourth built-in text and the help program the third: the built-in
// texts are kept in the order web browser, mail client, help program, file manager.
const std::array<ExtAppRow, kExtAppRowCount> kExtAppRows = {{
    {"Web Browser", &AppGlobals::webBrowser, kKeyWebBrowser, 0, kExtAppsFirstBrowseId + 0,
     "Browsing for Web Browser Application..."},
    {"Mail Client", &AppGlobals::mailClient, kKeyMailClient, 1, kExtAppsFirstBrowseId + 1,
     "Browsing for Mail Client Application..."},
    {"File Manager", &AppGlobals::fileManager, kKeyFileManager, 3, kExtAppsFirstBrowseId + 2,
     "Browsing for File Manager Application..."},
    {"Help Program", &AppGlobals::helpLauncher, kKeyHelpLauncher, 2, kExtAppsFirstBrowseId + 3,
     "Browsing for Help Launch Application..."},
    {"Help File", &AppGlobals::helpFile, kKeyHelpFileName, kBuiltInHelpFile,
     kExtAppsFirstBrowseId + 4, "Browsing for Help File..."},
}};

// The help file's marker is -1 and must be tested first: cast to size_t it would be a huge index.
const vqString& ExtAppBuiltInValue(const AppGlobals& app, const ExtAppRow& row) {
  if (row.builtIn == kBuiltInHelpFile) return app.defaultHelpFile;
  return app.defaultApplications[static_cast<size_t>(row.builtIn)];
}

std::vector<int> ChangedRows(const ExtAppTexts& stored, const ExtAppTexts& shown) {
  std::vector<int> rows;
  for (int r = 0; r < kExtAppRowCount; ++r) {
    const vqString& a = stored[static_cast<size_t>(r)];
    const vqString& b = shown[static_cast<size_t>(r)];
    // Comparing lengths first keeps memcmp within both texts: "ab" and "abc" differ without a byte
    // being read. Two empty texts are equal and skip memcmp.
    const bool same = a.Length() == b.Length() &&
                      (a.Length() == 0 || std::memcmp(a.c_str(), b.c_str(), a.Length()) == 0);
    if (!same) rows.push_back(r);
  }
  return rows;
}
