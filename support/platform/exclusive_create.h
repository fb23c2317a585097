// Creates a file only when nothing of that name exists yet, so that a caller which believes a
// file is missing can never truncate one that is there after all.
#pragma once

#include "support/platform/sys_file.h"

// Creates `name` for reading and writing (mode 0600, close-on-exec), failing when anything of
// that name exists. Returns the new cell (freed by SysFileClose), or null: `*exists` (when not
// null) is then set to true when the name was taken, false for any other failure. Any thread.
SysFileCell* SysFileCreateNew(const char* name, bool* exists);
