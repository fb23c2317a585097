// The work of ChatApp::OnInit, callable on its own so that tests can start the program's windows
// with arguments of their choosing.
#pragma once

#include <string>
#include <vector>

// Makes the GUI dispatcher (kept until the toolkit ends), routes every program message to the
// "Program Message" box, runs start-up on `args` (the program's name, then its arguments as
// file-name bytes) and opens the main frame. Returns false (the program ends) after the "Cannot
// start Quorin: not enough memory" box when start-up cannot make the program's state.
// REQUIRES: GUI thread, toolkit started. The base class's OnInit is not run: its command-line
// parser would refuse the configuration file argument.
bool StartChatApp(const std::vector<std::string>& args);
