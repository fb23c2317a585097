// Stand-ins for the chat panel's members that are not built yet: each does nothing (the input's
// character goes on to the control). A member's own source replaces its one line here; the blank
// lines between keep such changes apart.
#include <wx/event.h>

#include "mainwindow/chat_panel.h"

void ChatPanel::OnSend(wxCommandEvent&) { SendTextMessage(); }










