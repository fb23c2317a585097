// The program: the toolkit's entry with ChatApp as the application.
#include <wx/app.h>

#include "mainwindow/chat_app.h"

namespace {

// Registers ChatApp's factory with the toolkit before main runs.
const wxAppInitializer chatAppFactory(CreateChatApp);

}  // namespace

int main(int argc, char** argv) { return wxEntry(argc, argv); }
