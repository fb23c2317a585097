// The main frame's event table: the close box and the menu commands, each to its handler; the
// toolbar's tools carry menu ids, so the same rows serve them.
#include <wx/event.h>

#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
  EVT_CLOSE(MainFrame::OnClose)
  EVT_MENU(ID_SAVE_SESSION, MainFrame::OnSaveSession)
  EVT_MENU(ID_SAVE_AS, MainFrame::OnSaveSessionAs)
  EVT_MENU(ID_SEND_FILE, MainFrame::OnSendFile)
  EVT_MENU(ID_BROWSE_FILES, MainFrame::OnBrowseFiles)
  EVT_MENU(ID_STOP_TRANSFER, MainFrame::OnStopFileTransfer)
  EVT_MENU(ID_EXIT, MainFrame::OnExit)
  EVT_MENU(ID_PREFERENCES, MainFrame::OnPreferences)
  EVT_MENU(ID_APPLICATIONS, MainFrame::OnApplications)
  EVT_MENU(ID_SELECT_FONT, MainFrame::OnSelectFont)
  EVT_MENU(ID_SENDER_COLOR, MainFrame::OnSelectSenderFontColor)
  EVT_MENU(ID_MY_COLOR, MainFrame::OnSelectMyFontColor)
  EVT_MENU(ID_BACKGROUND_COLOR, MainFrame::OnSelectBackgroundColor)
  EVT_MENU(ID_CLEAR, MainFrame::OnClear)
  EVT_MENU(ID_VIEW_TOOLBAR, MainFrame::OnViewToolbar)
  EVT_MENU(ID_MOVE_TOOLBAR, MainFrame::OnMoveToolbar)
  EVT_MENU(ID_VIEW_STATUS, MainFrame::OnViewStatusWindow)
  EVT_MENU(ID_CLOSE_STATUS, MainFrame::OnCloseStatusWindow)
  EVT_MENU(ID_CLEAR_STATUS, MainFrame::OnClearStatusWindow)
  EVT_MENU(ID_ABOUT, MainFrame::OnAbout)
  EVT_MENU(ID_HELP_TOPICS, MainFrame::OnHelpTopics)
  EVT_MENU(ID_WINSOCK_INFO, MainFrame::OnWinSockInfo)
  EVT_MENU(ID_CONTACT, MainFrame::OnContact)
  EVT_MENU(ID_HOME_PAGE, MainFrame::OnHomePage)
  EVT_MENU(ID_PRINT, MainFrame::OnPrint)
  EVT_MENU(ID_PREVIEW, MainFrame::OnPrintPreview)
  EVT_MENU(ID_PAGE_SETUP, MainFrame::OnPageSetup)
  EVT_MENU(ID_PRINTER_SETUP, MainFrame::OnPrinterSetup)
  EVT_ICONIZE(MainFrame::OnIconize)
wxEND_EVENT_TABLE()
// clang-format on

void MainFrame::OnIconize(wxIconizeEvent& event) {
  // IsMinimised reads this flag with load(), so a thread other than the GUI one can ask about the
  // frame without a trip through the dispatcher. The event comes for both directions: minimising
  // gives true here and restoring gives false, so this one assignment keeps the flag current and
  // no separate restore handler is needed.
  minimised_ = event.IsIconized();
  // Skip() leaves the event unhandled in the toolkit's eyes, so the search for handlers goes on
  // after this one and the toolkit's own processing still runs. Without it the event would end
  // here.
  event.Skip();
}
