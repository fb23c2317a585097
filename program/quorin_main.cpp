// The program: the toolkit's entry with ChatApp as the application.
#include <wx/app.h>

#include "mainwindow/chat_app.h"
#include "support/platform/freed_memory.h"

namespace {

// Registers ChatApp's factory with the toolkit before main runs.
const wxAppInitializer chatAppFactory(CreateChatApp);

}  // namespace

// GLib's small blocks come from the C library, so that what the windows free (a cleared
// conversation) can go back to the system.
QUORIN_PLAIN_GLIB_BLOCKS_FROM_START();

int main(int argc, char** argv) { return wxEntry(argc, argv); }
