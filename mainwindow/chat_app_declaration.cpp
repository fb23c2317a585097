// Compiles the application class's declaration against the toolkit's headers until the windows
// that define it are built.
#include "mainwindow/chat_app.h"
