/*
 * Builds and shows the main window over the program state, handing that state to the frame and
 * publishing the frame to the global pointer, the toolkit and the state itself.
 */
#include "mainwindow/start_main_frame.h"

#include <wx/app.h>

#include "app/app_globals.h"
#include "app/startup_notices.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "sessions/control/session_objects.h"
#include "windows_common/toolkit_text.h"

MainFrame* OpenMainFrame(std::unique_ptr<AppGlobals> app,
                         std::shared_ptr<GuiDispatcher> dispatcher) {
  if (!app->sessions) AttachSessionObjects(*app);
  // Taken before `app` is moved into the frame: the pointer is empty afterwards, but this
  // reference still reaches the same object.
  AppGlobals& state = *app;
  const wxPoint position(state.frameX.load(), state.frameY.load());
  const wxSize size(state.frameWidth.load(), state.frameHeight.load());
  MainFrame* frame = new MainFrame(std::move(app), std::move(dispatcher), nullptr, kMainFrameId,
                                   ToolkitText(state.productName), position, size,
                                   wxDEFAULT_FRAME_STYLE);
  gMainFrame = frame;
  wxTheApp->SetTopWindow(frame);
  frame->Show(true);
  state.windows = frame;
  // What start-up could not use as stored, now that there is a status window to say it.
  ShowStartupNotices(state);
  return frame;
}
