// Stand-ins for the windows and commands of the main frame that are not built yet: each maker
// makes nothing (the frame keeps a null pointer) and each command does nothing. A window's or a
// command's own source replaces its one line here; the blank lines between keep such changes
// apart.
#include <wx/event.h>

#include "mainwindow/main_frame.h"
#include "mainwindow/window_factories.h"













































