// Test fixture: a window test whose frame keeps its configuration and credential files in the
// scratch folder, with the program's message boxes routed to the frame's windows.
#pragma once

#include <functional>

#include "app/app_globals.h"
#include "app/credential_files.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"

class CredentialFrameTest : public GuiTest {
 protected:
  // Opens the frame with its application-data folder (configuration and credential files) in the
  // scratch folder; `adjust` may change more of the state before the frame is built.
  MainFrame* OpenCredentialFrame(const std::function<void(AppGlobals&)>& adjust) {
    MainFrame* frame = OpenScratchFrame([&](AppGlobals& app) {
      app.appDataFolder = vqString(Scratch().Path().c_str());
      SetCredentialPaths(app);
      adjust(app);
    });
    RouteMessageBoxes();
    return frame;
  }
};
