// File-system changes by path: making one folder and removing one file. Any thread.
#pragma once

enum vqFolderCreate : int {
  kFolderCreated = 0,  // a new folder, mode 0700 (it holds conversations and secrets)
  kFolderExists = 1,   // a folder of that name was already there
  kFolderFailed = 2,   // refused: missing parent, a file in the way, no permission, null path ...
};

// Creates the one folder `path` (its parent must exist).
vqFolderCreate CreateFolder(const char* path);

// Removes the file (or symbolic link) `path`; a folder is never removed. Returns 0 when an entry
// was removed, 1 when it is missing, is a folder or cannot be removed (or the path is null).
int RemoveFileEntry(const char* path);
