// The makers of the windows the main frame owns. Each builds its window hidden (the status
// window with no parent) and returns it, or null when it cannot be made; the frame keeps the
// pointer. The parent destroys a window made with one when it goes.
//
// REQUIRES: GUI thread.
#pragma once

#include <array>

class ChatRoomConnectPanel;
class ConfigPanel;
class ConnectPanel;
class EventWindow;
class ExtAppsDialog;
class InvitationPanel;
class MainFrame;
class OnlineStatsDialog;
class PageSetupDialog;
class SendFileDialog;
class StatusWindow;
class wxFont;
class wxWindow;

// One flag per row of a dialog with five file rows: 1 gives the row a Browse button.
using BrowseFlags = std::array<int, 5>;

ConnectPanel* CreateConnectPanel(wxWindow* parent);
ChatRoomConnectPanel* CreateChatRoomConnectPanel(wxWindow* parent);
EventWindow* CreateEventWindow(wxWindow* parent);
OnlineStatsDialog* CreateOnlineStatsDialog(MainFrame* parent);
ConfigPanel* CreateConfigPanel(wxWindow* parent);
InvitationPanel* CreateInvitationPanel(wxWindow* parent);
ExtAppsDialog* CreateExtAppsDialog(wxWindow* parent, const BrowseFlags& browse);
SendFileDialog* CreateSendFileDialog(wxWindow* parent, const BrowseFlags& browse);
StatusWindow* CreateStatusWindow(wxWindow* parent, const wxFont& font);
PageSetupDialog* CreatePageSetupDialog(wxWindow* parent);
