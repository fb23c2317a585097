// The program's icon "wxappfw": a 32x32 and a 16x16 image, compiled in.
#pragma once

#include <wx/iconbndl.h>

// Both images of the icon, for SetIcons of every top-level window. REQUIRES: GUI thread.
wxIconBundle AppIcons();
