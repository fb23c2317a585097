// The program: the toolkit's entry with ChatApp as the application.
#include <wx/app.h>

#include "mainwindow/chat_app.h"
#include "support/platform/descriptor_limit.h"
#include "support/platform/freed_memory.h"

namespace {

// Registers ChatApp's factory with the toolkit before main runs.
const wxAppInitializer chatAppFactory(CreateChatApp);

}  // namespace

// GLib's small blocks come from the C library, so that what the windows free (a cleared
// conversation) can go back to the system.
QUORIN_PLAIN_GLIB_BLOCKS_FROM_START();

int main(int argc, char** argv) {
  // A host holds a connection for each caller it lets in, thousands under a crowd: the program may
  // hold as many descriptors as the system allows. Nothing in it waits with select(), which a
  // descriptor past 1,023 would break.
  (void)RaiseDescriptorLimit();
  return wxEntry(argc, argv);
}
