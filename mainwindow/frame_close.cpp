// Closing the main frame: the user is asked about the services in use, then every service is
// stopped and joined before the state it works on goes, the frame's size is kept, the windows are
// cut off from below and destroyed, then the state and the frame.
#include <wx/splitter.h>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "dialogs/chat_room_connect_panel.h"
#include "dialogs/config_panel.h"
#include "dialogs/connect_panel.h"
#include "dialogs/event_window.h"
#include "dialogs/ext_apps_dialog.h"
#include "dialogs/invitation_panel.h"
#include "dialogs/online_stats_dialog.h"
#include "dialogs/send_file_dialog.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_splitter.h"
#include "mainwindow/main_status_bar.h"
#include "mainwindow/page_setup_dialog.h"
#include "mainwindow/service_stops.h"
#include "windows_common/config_key_writer.h"
#include "windows_common/gui_dispatcher.h"

namespace {

// How often a close held back by a handler's wait or the preferences' commit looks again whether
// it is over.
constexpr int kCloseRetryMs = 50;

// Writes the frame's size, position and split into the configuration file when the user keeps
// them.
void SaveFrameGeometry(MainFrame& frame) {
  AppGlobals& app = frame.App();
  if (app.rememberProgramSettings.load() != 1 || app.rememberFrameSize.load() != 1) return;
  const wxSize size = frame.GetSize();
  const wxPoint position = frame.GetPosition();
  ConfigKeyWriter writer(app);
  writer.WriteNumber(kKeyFrameWidth, size.GetWidth());
  writer.WriteNumber(kKeyFrameHeight, size.GetHeight());
  writer.WriteNumber(kKeyFrameX, position.x);
  writer.WriteNumber(kKeyFrameY, position.y);
  if (frame.Splitter() != nullptr) {
    writer.WriteNumber(kKeySplitterPosition, frame.Splitter()->GetSashPosition());
  }
}

template <typename Window>
void DestroyWindow(Window*& window) {
  if (window == nullptr) return;
  window->Destroy();
  window = nullptr;
}

}  // namespace

void MainFrame::OnClose(wxCloseEvent& /*event*/) {
  // A close while this one puts its questions is this one's.
  if (closing_.load() || closeAsking_) return;
  if (HandlerWaits()) {
    // A close under the wait would delete what the wait holds: the wait is asked to end (a
    // preferences commit ends by itself within its bound), and the close comes again once it has
    // and its handler has returned.
    if (eventWindow_ != nullptr) eventWindow_->RequestCancel();
    if (closeRetry_.GetOwner() != this) {
      closeRetry_.SetOwner(this);
      Bind(wxEVT_TIMER, &MainFrame::OnCloseRetry, this, closeRetry_.GetId());
    }
    if (!closeRetry_.IsRunning()) closeRetry_.StartOnce(kCloseRetryMs);
    return;
  }
  if (app_ && (App().hosting.load() != 0 || App().connected.load() != 0)) {
    // Whatever the answers, the close goes on: what was kept running is stopped below.
    closeAsking_ = true;
    StopAllThreads(1, 1);
    closeAsking_ = false;
  }
  CloseDown();
}

bool MainFrame::HandlerWaits() const {
  return (eventWindow_ != nullptr && eventWindow_->IsBusy()) ||
         (chatPanel_ != nullptr && chatPanel_->IsWaiting()) ||
         (configPanel_ != nullptr && configPanel_->IsCommitting());
}

void MainFrame::OnCloseRetry(wxTimerEvent& /*event*/) {
  if (HandlerWaits()) {
    closeRetry_.StartOnce(kCloseRetryMs);
    return;
  }
  Close(true);
}

void MainFrame::OnExit(wxCommandEvent& /*event*/) { Close(true); }

void MainFrame::CloseDown() {
  if (closing_.exchange(true)) return;
  ReleaseState();
  Destroy();
}

void MainFrame::ReleaseState() {
  if (!app_) return;
  closing_ = true;
  closeRetry_.Stop();
  AppGlobals& app = App();

  // Every service, forced and without a question: a thread that outlived AppGlobals would work on
  // freed state.
  ServiceStops(app, YesNoQuestion()).StopAllThreads(1, 0);
  // Any run left (a connect under way) and the thread objects; this waits for every run.
  app.sessions.reset();

  SaveFrameGeometry(*this);

  // Nothing reaches the windows from here on: what is queued and every later post are dropped.
  app.windows = nullptr;
  dispatcher_->Shutdown();
  if (statusBar_ != nullptr) statusBar_->StopClock();

  // The windows, in this order. The split lets go of the chat panel first, so that it never lays
  // out a destroyed window.
  if (chatPanel_ != nullptr && splitter_ != nullptr && splitter_->IsSplit()) {
    splitter_->Unsplit(chatPanel_);
  }
  DestroyWindow(chatPanel_);
  DestroyWindow(connectPanel_);
  DestroyWindow(chatRoomPanel_);
  DestroyWindow(eventWindow_);
  DestroyWindow(statsDialog_);
  DestroyWindow(configPanel_);
  DestroyWindow(invitationPanel_);
  DestroyWindow(extAppsDialog_);
  DestroyWindow(sendFileDialog_);
  DestroyStatusWindow();
  DestroyWindow(pageSetupDialog_);

  // The state, then the frame's global.
  if (gAppGlobals == app_.get()) gAppGlobals = nullptr;
  app_.reset();
  if (gMainFrame == this) gMainFrame = nullptr;
}
