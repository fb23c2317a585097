// Whether a received file may be opened for the user without asking: never a program. Programs
// are files that start with an ELF or "#!" signature, and names ending in a suffix the desktop
// runs (.desktop, .sh, .py, .pl, .jar, .AppImage, .run, .exe, .bat, in any case).
#pragma once

#include "support/text/vq_string.h"

// True when `path` names a program (or cannot be read to tell).
bool LooksLikeProgram(const vqString& path);
