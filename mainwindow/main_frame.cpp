#include "mainwindow/main_frame.h"

#include <wx/font.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "app/app_globals.h"
#include "app/banner.h"
#include "dialogs/chat_room_connect_panel.h"
#include "dialogs/config_panel.h"
#include "dialogs/connect_panel.h"
#include "dialogs/event_window.h"
#include "dialogs/ext_apps_dialog.h"
#include "dialogs/invitation_panel.h"
#include "dialogs/online_stats_dialog.h"
#include "dialogs/send_file_dialog.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_menus.h"
#include "mainwindow/main_splitter.h"
#include "mainwindow/main_status_bar.h"
#include "mainwindow/page_setup_dialog.h"
#include "windows_common/app_icon.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/status_window.h"
#include "windows_common/toolkit_text.h"

MainFrame* gMainFrame = nullptr;

namespace {

// The status window's font: 10 points, swiss, normal style and weight.
constexpr int kStatusWindowPointSize = 10;

}  // namespace

MainFrame::MainFrame(std::unique_ptr<AppGlobals> app, std::shared_ptr<GuiDispatcher> dispatcher,
                     wxWindow* parent, wxWindowID id, const wxString& title,
                     const wxPoint& position, const wxSize& size, long style)
    : app_(std::move(app)), dispatcher_(std::move(dispatcher)) {
  // The frame window.
  Create(parent, id, title, position, size, style, "frame");

  // The toolbar is built horizontally unless the settings say otherwise (below).
  horizontalToolBar_ = 1;

  // The icon.
  SetIcons(AppIcons());

  // The six menus and the menu bar.
  SetMenuBar(BuildMainMenuBar(App()));

  // The splitter and the status window's font.
  splitter_ = new MainSplitter(this, kMainSplitterId);
  statusWindowFont_ = std::make_unique<wxFont>(wxFontInfo(kStatusWindowPointSize)
                                                   .Family(wxFONTFAMILY_SWISS)
                                                   .Encoding(wxFONTENCODING_DEFAULT));

  // The conversation pane, the target of the conversation from here on.
  CreateConversationWindow();

  // The dialogs and panels, made once and kept hidden.
  connectPanel_ = CreateConnectPanel(this, *this);
  chatRoomPanel_ = CreateChatRoomConnectPanel(this, *this);
  eventWindow_ = CreateEventWindow(this, *this);
  statsDialog_ = CreateOnlineStatsDialog(this, *this);
  configPanel_ = CreateConfigPanel(this, *this);
  invitationPanel_ = CreateInvitationPanel(this, *this);

  // The lower pane.
  CreateLowerPane();

  // The external applications dialog (Browse on every row) and the Send A File dialog (Browse on
  // the first row only).
  extAppsDialog_ = CreateExtAppsDialog(this, *this, BrowseFlags{1, 1, 1, 1, 1});
  sendFileDialog_ = CreateSendFileDialog(this, *this, BrowseFlags{1, 0, 0, 0, 0});

  // The status window, a top-level window of its own, and its text for the output methods.
  statusWindow_ = CreateStatusWindow(nullptr, *statusWindowFont_);
  CacheStatusWindowText();

  // The page setup dialog.
  pageSetupDialog_ = CreatePageSetupDialog(App(), *this);

  // The split: the conversation above the lower pane.
  splitter_->SplitHorizontally(conversationPane_, ChatPanelWindow(), App().splitterPosition.load());
  conversationPane_->Show(true);

  // The toolbar settings: View Toolbar is checked only when the toolbar is on (1; any other
  // value counts as off).
  const bool viewToolBar = App().viewToolBar.load() == 1;
  if (viewToolBar && App().toolBarHorizontal.load() == 0) horizontalToolBar_ = 0;
  GetMenuBar()->Check(ID_VIEW_TOOLBAR, viewToolBar);
  if (viewToolBar) BuildToolBar();

  // The status bar with the gauge, the light and the clock, showing the product name.
  statusBar_ = new MainStatusBar(this);
  SetStatusBar(statusBar_);
  SetStatusText(ToolkitText(App().productName), 0);

  // The warning banner that connecting partners are shown.
  LoadBanner(App(), 0);
}

MainFrame::~MainFrame() { ReleaseState(); }
