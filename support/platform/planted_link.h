// Opening a file that lies in a folder other accounts may write to: there anyone can put a
// symbolic link under the file's name, leading to another of the user's own files (a key file),
// which the program would then read as if it were the file it asked for.
#pragma once

#include "support/platform/sys_file.h"

// Opens the existing regular file `name` read-only, as SysFileOpen does, except where the folder
// holding it may be written by another account (its group or others may write to it, or it
// belongs to an account other than this one and root): there a symbolic link as the name's last
// part is not followed. Returns the new cell; null when the file cannot be opened, with
// `*plantedLink` (when not null) true when the reason is such a link, else false. Any thread.
SysFileCell* SysFileOpenRefusingPlantedLink(const char* name, bool* plantedLink);
