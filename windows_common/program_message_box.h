// The "Program Message" box: how the windows show every user-facing error.
#pragma once

#include <wx/string.h>

#include <memory>

class GuiDispatcher;
class wxWindow;

// Shows `text` in a modal box captioned "Program Message" with an OK button and an exclamation
// icon, centred on `parent` (or the screen when null). Returns when the user closes it.
// REQUIRES: GUI thread.
void ShowProgramMessageBox(const wxString& text, wxWindow* parent);

// Routes vqMessageBox::Show to that box: on the dispatcher's GUI thread the box is shown at once
// (after what is queued); from other threads a copy of the text is queued as a box, which opens
// from the event loop only (GuiDispatcher::RunOrPostBox), and Show returns without waiting. A
// text the dispatcher refuses (after the windows closed) goes to the handler that was installed
// before. Any thread; one installation at a time.
void InstallMessageBoxHandler(std::shared_ptr<GuiDispatcher> dispatcher);
// Restores the handler that InstallMessageBoxHandler replaced and lets go of the dispatcher.
void RemoveMessageBoxHandler();
