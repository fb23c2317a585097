/*
 * Starts the whole program in a scratch home, checks that the frame opens as its configuration
 * file says, then closes it and checks that the globals are gone. The fixture saves each
 * environment variable before changing it and restores them all afterwards, because they belong to
 * the process and would reach later tests. A thread run started just before the close shows that
 * the state it reads outlives it.
 */
#include "mainwindow/chat_app_start.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/weakref.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_globals.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_splitter.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/gui_test.h"
#include "tests/mainwindow/gui/state_reader.h"
#include "windows_common/program_message_box.h"

namespace {

// Runs the program's start on a scratch home with its own configuration file, then puts the
// environment and the working folder back.
class ChatAppTest : public GuiTest {
 protected:
  void SetUp() override {
    startFolder_ = std::filesystem::current_path();
    home_ = Scratch().File("home");
    std::filesystem::create_directories(home_);
    SaveAndSet("HOME", home_.c_str());
    // Unset, so that values from the environment the tests were started in cannot reach the
    // program's start.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "QUORIN"}) {
      SaveAndSet(name, nullptr);
    }
  }
  void TearDown() override {
    // The base class cleans up first, while the scratch environment is still in place for any code
    // that it runs.
    GuiTest::TearDown();
    RemoveMessageBoxHandler();
    for (auto& [name, value] : saved_) {
      if (value.has_value()) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::filesystem::current_path(startFolder_);
  }

  void SaveAndSet(const char* name, const char* value) {
    const char* old = getenv(name);
    // The old value is copied before setenv or unsetenv can invalidate the pointer. An empty
    // optional marks a variable that was not set, which is different from one set to an empty
    // string.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }

  std::filesystem::path startFolder_;
  std::string home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(ChatAppTest, StartOpensTheFrameAtTheConfiguredSizeAndTheCloseClearsEverything) {
  const std::string ini = Scratch().File("other.ini");
  WriteWhole(ini,
             "RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\nMainFrameWidth=640\n"
             "MainFrameHeight=520\nSplitterPosition=210\n");
  ASSERT_TRUE(StartChatApp({"quorin", ini}));

  MainFrame* frame = gMainFrame;
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(gAppGlobals, nullptr);
  EXPECT_EQ(&frame->App(), gAppGlobals);
  EXPECT_EQ(gAppGlobals->Windows(), static_cast<WindowServices*>(frame));
  EXPECT_EQ(wxTheApp->GetTopWindow(), frame);
  // Showing and laying out a window take turns of the event loop, so the test pumps events instead
  // of checking at once.
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
  EXPECT_EQ(frame->GetSize(), wxSize(640, 520));
  EXPECT_TRUE(PumpUntil([&] { return frame->Splitter()->GetSashPosition() == 210; }))
      << frame->Splitter()->GetSashPosition();
  SaveScreenshot(frame, "chat_app_frame");

  // A service's run at the close ends while the state it works on still exists.
  StateReader mail;
  AppGlobals& app = frame->App();
  ASSERT_EQ(StartThreadRun(*app.sessions, mail, app.sessions->sendmailThreadRecord),
            kThreadNoError);
  // The close must find the run already inside its work, not still starting.
  ASSERT_TRUE(PumpUntil([&] { return mail.entered.load(); }));

  // Close only schedules the frame's deletion; the weak reference turns null when the frame is
  // really destroyed. After that, frame and app must not be used.
  wxWeakRef<wxWindow> alive(frame);
  frame->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return !alive; }));
  EXPECT_EQ(gMainFrame, nullptr);
  EXPECT_EQ(gAppGlobals, nullptr);
  // The reader belongs to the test, so its results can still be read once the frame is gone.
  EXPECT_TRUE(mail.ended);
  EXPECT_TRUE(mail.stateAliveAtEnd);
}

}  // namespace
