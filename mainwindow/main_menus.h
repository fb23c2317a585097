// The main frame's six menus and its menu bar.
#pragma once

#include <wx/menu.h>

class AppGlobals;

// The menus File, Edit, Format, View, Print and Help with every item (id, text with its
// accelerator after "\t", help string, normal or check item, separators), in a new menu bar
// that the caller installs. The Help texts take the product and maker names from `app`.
// REQUIRES: GUI thread.
wxMenuBar* BuildMainMenuBar(const AppGlobals& app);
