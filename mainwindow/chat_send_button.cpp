// The chat panel's Send button: it sends the input as one chat line, as Enter does (chat_send.cpp).
#include <wx/event.h>

#include "mainwindow/chat_panel.h"

void ChatPanel::OnSend(wxCommandEvent&) { SendTextMessage(); }
