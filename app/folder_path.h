// A path put together from a folder and a name, as the application core makes its file names.
#pragma once

#include "app/app_globals.h"
#include "support/text/vq_string.h"

// `folder` + "/" + `name`, each as it is.
inline vqString FolderPath(const vqString& folder, const char* name) {
  vqString path(folder);
  path << kPathSeparatorText << name;
  return path;
}

// True for a path that starts at the root folder.
inline bool IsAbsolutePath(const vqString& path) { return path.c_str()[0] == '/'; }
