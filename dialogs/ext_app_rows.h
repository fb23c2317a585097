// The five rows of the external applications dialog as a table: each row's label, the AppGlobals
// member it edits, its configuration key, its built-in value, its Browse id and the title of its
// file chooser. No toolkit in it, so the row rules are tested without a display.
#pragma once

#include <array>
#include <vector>

#include "support/text/vq_string.h"

class AppGlobals;

inline constexpr int kExtAppRowCount = 5;

// Window ids. The toolkit takes ids below 32767 only: each is the dialog family's number less
// 100000, as the other dialogs do.
inline constexpr int kExtAppsDialogId = 22220;
inline constexpr int kExtAppsAcceptId = 22222;
inline constexpr int kExtAppsCloseId = 22223;
inline constexpr int kExtAppsCancelId = 22224;
inline constexpr int kExtAppsDefaultId = 22225;
inline constexpr int kExtAppsFirstBrowseId = 22226;  // row r's Browse: kExtAppsFirstBrowseId + r

// Where a row's built-in value comes from.
inline constexpr int kBuiltInHelpFile = -1;  // AppGlobals::defaultHelpFile

struct ExtAppRow {
  const char* label;
  vqString AppGlobals::*member;  // the stored value
  const char* key;               // its configuration key
  int builtIn;                   // index in AppGlobals::defaultApplications, or kBuiltInHelpFile
  int browseId;
  const char* browseTitle;
};

extern const std::array<ExtAppRow, kExtAppRowCount> kExtAppRows;

// The row's built-in value.
const vqString& ExtAppBuiltInValue(const AppGlobals& app, const ExtAppRow& row);

using ExtAppTexts = std::array<vqString, kExtAppRowCount>;

// The rows whose shown text differs from the stored one in length or any byte, in row order.
std::vector<int> ChangedRows(const ExtAppTexts& stored, const ExtAppTexts& shown);
