// The fixture of the preferences panel's window tests: a scratch frame's panel, shown without a
// modal run as the handler tests drive it, with the program's message boxes routed.
#pragma once

#include <wx/notebook.h>

#include <functional>
#include <string>

#include "app/app_globals.h"
#include "dialogs/config_panel.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"

class ConfigPanelTest : public GuiTest {
 protected:
  ConfigPanel* OpenPanel(const std::function<void(AppGlobals&)>& adjust = nullptr) {
    frame_ = OpenScratchFrame(adjust);
    ConfigPanel* panel = frame_->GetConfigPanel();
    EXPECT_NE(panel, nullptr);
    RouteMessageBoxes();
    return panel;
  }
  // Shown without a modal run, with `page` in front. With `picture`, a screenshot
  // "config_panel_" + picture: each test takes its own, since the virtual display shows a test
  // program's first drawing of a window and not its later changes.
  void ShowLoaded(ConfigPanel* panel, int page = 0, const char* picture = nullptr) {
    panel->LoadControls();
    panel->Notebook()->SetSelection(page);
    panel->Show();
    PumpUntil([panel] { return panel->IsShownOnScreen(); });
    if (picture != nullptr) SaveScreenshot(panel, std::string("config_panel_") + picture);
  }
  static void Press(ConfigPanel* panel, int id) { SendCommand(panel, id, wxEVT_BUTTON); }
  // Presses `id`, then handles events until a commit it started has ended.
  static void PressAndSettle(ConfigPanel* panel, int id) {
    Press(panel, id);
    EXPECT_TRUE(PumpUntil([panel] { return !panel->IsCommitting(); }, 30000));
  }
  std::string IniPath() const { return Scratch().File("quorin.ini"); }
  std::string Ini() const { return ReadWhole(IniPath()); }
  AppGlobals& App() { return frame_->App(); }

  MainFrame* frame_ = nullptr;
};
