// The program: the toolkit's entry with ChatApp as the application.
#include <wx/app.h>

#include "mainwindow/chat_app.h"
#include "support/platform/freed_memory.h"

namespace {

// Registers ChatApp's factory with the toolkit before main runs.
const wxAppInitializer chatAppFactory(CreateChatApp);

}  // namespace

int main(int argc, char** argv) {
  // What the windows free (a cleared conversation) can then go back to the system.
  StartWithPlainGLibBlocks(argv);
  return wxEntry(argc, argv);
}
