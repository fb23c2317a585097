// The application object of the windowed program. Its OnInit runs start-up (InitApplication),
// attaches the session objects and builds the main window; the windows define both.
#pragma once

#include <wx/app.h>

class ChatApp : public wxApp {
 public:
  // InitApplication with the arguments the toolkit left (a null AppGlobals ends the program with
  // a message), then the main window at the remembered place and size, made the top window and
  // shown. True when the program goes on to its main loop.
  bool OnInit() override;
};

// A new ChatApp, or null when it cannot be allocated: the toolkit's application factory.
wxAppConsole* CreateChatApp();
