/*
 * Settles the base folder first, then its four sub-folders, replacing a path that cannot be made.
 */
#include "app/folders.h"

#include "app/app_globals.h"
#include "support/files/file_utils.h"

void StripTrailingSeparator(vqString& path) {
  const uint32_t length = path.Length();
  if (length < 2) return;
  const char last = path.c_str()[length - 1];
  if (last == '/' || last == '\\') path.Delete(length - 1, 1);
}

int CreateFolders(AppGlobals& app) {
  StripTrailingSeparator(app.baseFolder);
  if (MakeDirectoryPath(app.baseFolder.c_str()) != 0) {
    const vqString fallback(app.appDataFolder);
    app.SetBaseFolder(fallback);
  }
  // Must follow the base folder's fallback: SetBaseFolder rewrites these four paths, and folders
  // made earlier would lie below the abandoned base.
  for (vqString* folder :
       {&app.downloadsFolder, &app.databaseFolder, &app.logFolder, &app.configFolder}) {
    if (MakeDirectoryPath(folder->c_str()) != 0) *folder = app.baseFolder;
  }
  return 1;
}
