// Opening the main frame as the program does once start-up has made its state.
#pragma once

#include <memory>

class AppGlobals;
class GuiDispatcher;
class MainFrame;

// Attaches the session objects to `app` when it has none, builds the main frame over it (no parent,
// the frame id, the product name as title, the position and size from `app`, the toolkit's default
// frame style), stores it in gMainFrame, makes it the top window, shows it, points app->windows to
// it and shows start-up's notices in the status window. The frame owns `app` from here on; closing
// it deletes `app`. REQUIRES: GUI thread (the dispatcher's).
MainFrame* OpenMainFrame(std::unique_ptr<AppGlobals> app, std::shared_ptr<GuiDispatcher> dispatcher);
