/*
 * Checks that a program message goes to the message box while no windows are attached, and to the
 * windows alone once they are.
 */
#include "app/window_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "support/files/message_box.h"
#include "tests/common/recording_windows.h"

namespace {

// Shared with the handler, which is a plain function, and cleared when the test begins.
std::vector<std::string> boxTexts;
void RecordBox(const char* text) { boxTexts.emplace_back(text); }

TEST(WindowServicesTest, ProgramMessagesGoToTheWindowsOrElseToTheMessageBox) {
  boxTexts.clear();
  vqMessageHandler previous = vqMessageBox::SetHandler(RecordBox);
  RecordingWindows windows;
  AppGlobals app;
  ShowProgramMessage(app, "before the windows");
  app.windows = &windows;
  ShowProgramMessage(app, "with the windows");
  // Put back before the checks, so later tests find the earlier handler.
  vqMessageBox::SetHandler(previous);
  EXPECT_EQ(boxTexts, std::vector<std::string>{"before the windows"});
  EXPECT_EQ(windows.Texts(RecordingWindows::Kind::kMessage),
            std::vector<std::string>{"with the windows"});
}

}  // namespace
