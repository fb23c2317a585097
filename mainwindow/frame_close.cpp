// Closing the main frame: every service stopped and joined before the state it works on goes,
// the windows cut off from below, then the state and the frame destroyed.
#include "app/app_globals.h"
#include "mainwindow/gui_dispatcher.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_status_bar.h"
#include "mainwindow/service_stops.h"

void MainFrame::OnClose(wxCloseEvent& /*event*/) { CloseDown(); }

void MainFrame::OnExit(wxCommandEvent& /*event*/) { Close(true); }

void MainFrame::CloseDown() {
  if (closing_.exchange(true)) return;
  ReleaseState();
  Destroy();
}

void MainFrame::ReleaseState() {
  if (!app_) return;
  closing_ = true;
  AppGlobals& app = App();

  // Every service, forced and without a question: a thread that outlived AppGlobals would work on
  // freed state.
  ServiceStops(app, YesNoQuestion()).StopAllThreads(1, 0);
  // Any run left (a connect under way) and the thread objects; this waits for every run.
  app.sessions.reset();

  // Nothing reaches the windows from here on: what is queued and every later post are dropped.
  app.windows = nullptr;
  dispatcher_->Shutdown();
  if (statusBar_ != nullptr) statusBar_->StopClock();
  DestroyStatusWindow();

  // The state, then the frame's global.
  if (gAppGlobals == app_.get()) gAppGlobals = nullptr;
  app_.reset();
  if (gMainFrame == this) gMainFrame = nullptr;
}
