// The Help menu through its menu commands on a real frame: which program each command starts on
// which document (stand-in programs record it; nothing real runs), the box before the home page
// when the help pages are missing, and the About box.
#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/launch.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "support/files/file_utils.h"
#include "support/platform/child_process.h"
#include "tests/common/gui_test.h"
#include "tests/common/recording_programs.h"
#include "tests/common/scratch_folder.h"

namespace {

using Strings = std::vector<std::string>;

constexpr const char* kNoLocalHelp =
    "Cannot find any locally installed help files.\nDefaulting to the Quorin Internet home "
    "page.\n  ";

// A message box with its text, caption and style bits, answered with OK; `onShown` runs while it
// is up.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
 public:
  ExpectBox(const wxString& message, const wxString& caption, long style,
            std::function<void()> onShown = nullptr)
      : message_(message), caption_(caption), style_(style), onShown_(std::move(onShown)) {}

 protected:
  int OnInvoked(wxMessageDialog* box) const override {
    EXPECT_EQ(box->GetMessage(), message_);
    EXPECT_EQ(box->GetTitle(), caption_);
    EXPECT_EQ(box->GetMessageDialogStyle() & style_, style_);
    if (onShown_) onShown_();
    return wxID_OK;
  }
  wxString GetDefaultDescription() const override { return "message box \"" + message_ + "\""; }

 private:
  wxString message_;
  wxString caption_;
  long style_;
  std::function<void()> onShown_;
};

// Runs `command` with every modal box refused as unexpected.
void WithoutBoxes(const std::function<void()>& command) {
  wxTEST_DIALOG_HOOK_CLASS hook(__FILE__, __LINE__, __WXFUNCTION__);
  command();
  hook.CheckUnmetExpectations();
}

class HelpMenuTest : public GuiTest {
 protected:
  void SetUp() override { baseline_ = ChildProcessesOutstanding(); }
  void TearDown() override {
    // Every program a command started has been reaped before the next test.
    EXPECT_TRUE(PumpUntil([&] { return ChildProcessesOutstanding() <= baseline_; }));
    GuiTest::TearDown();
  }

  // A frame whose help file is `helpFile`, with the message box routed to the windows.
  MainFrame* OpenFrame(const std::string& helpFile,
                       const std::function<void(AppGlobals&)>& adjust = nullptr) {
    MainFrame* frame = OpenScratchFrame([&](AppGlobals& app) {
      app.helpFile = vqString(helpFile.c_str());
      if (adjust) adjust(app);
    });
    RouteMessageBoxes();
    return frame;
  }

  // The arguments of the one run of `program`, once it has been recorded.
  Strings OnlyRunArgs(const std::string& program) {
    EXPECT_TRUE(programs_.WaitForRuns(program, 1));
    const std::vector<RecordingPrograms::Run> runs = programs_.Runs(program);
    EXPECT_EQ(runs.size(), 1u) << program;
    return runs.empty() ? Strings{} : runs[0].args;
  }

  RecordingPrograms programs_;
  ScratchFolder documents_;
  int baseline_ = 0;
};

TEST_F(HelpMenuTest, AnInstalledHelpPageOpensWithTheHelpProgramAndNoBox) {
  programs_.Add(kDocumentOpener);
  const std::string page = documents_.File("index.htm");
  WriteWhole(page, "<html></html>");
  MainFrame* frame = OpenFrame(page);
  WithoutBoxes([&] { EXPECT_TRUE(SendCommand(frame, ID_HELP_TOPICS)); });
  EXPECT_EQ(OnlyRunArgs(kDocumentOpener), Strings{page});
}

TEST_F(HelpMenuTest, AConfiguredHelpProgramGetsThePage) {
  programs_.Add(kDocumentOpener);
  const std::string viewer = programs_.Add("my viewer");
  const std::string page = documents_.File("index.htm");
  WriteWhole(page, "<html></html>");
  MainFrame* frame = OpenFrame(page, [&](AppGlobals& app) {
    app.helpLauncher = vqString(("\"" + viewer + "\"").c_str());
  });
  WithoutBoxes([&] { SendCommand(frame, ID_HELP_TOPICS); });
  EXPECT_EQ(OnlyRunArgs("my viewer"), Strings{page});
  EXPECT_TRUE(programs_.Runs(kDocumentOpener).empty());
}

TEST_F(HelpMenuTest, MissingHelpPagesExplainFirstThenOpenTheHomePage) {
  programs_.Add(kDocumentOpener);
  MainFrame* frame = OpenFrame(documents_.File("docs/index.htm"));
  size_t runsWhileBoxUp = 1;
  wxTEST_DIALOG(SendCommand(frame, ID_HELP_TOPICS),
                ExpectBox(kNoLocalHelp, "Program Message", wxOK, [&] {
                  runsWhileBoxUp = programs_.Runs().size();
                }));
  EXPECT_EQ(runsWhileBoxUp, 0u);
  EXPECT_EQ(OnlyRunArgs(kDocumentOpener), Strings{"https://quorin.example/"});
}

// Contact and Home Page, each with the default application and with a named program.
TEST_F(HelpMenuTest, ContactAndHomePageHandTheirAddressToTheConfiguredProgram) {
  const struct {
    int command;
    const char* program;  // null: the default application, in another letter case
    const char* document;
  } cases[] = {
      {ID_CONTACT, nullptr, "mailto:support@quorin.example"},
      {ID_CONTACT, "mail writer", "mailto:support@quorin.example"},
      {ID_HOME_PAGE, nullptr, "https://quorin.example/"},
      {ID_HOME_PAGE, "web browser", "https://quorin.example/"},
  };
  programs_.Add(kDocumentOpener);
  MainFrame* frame = OpenFrame(documents_.File("none.htm"));
  AppGlobals& app = frame->App();
  size_t runsBefore = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.document) + " with " + (c.program ? c.program : "the default"));
    std::string setting = "WINDOWS DEFAULT APPLICATION";
    if (c.program != nullptr) setting = "\"" + programs_.Add(c.program) + "\"";
    app.mailClient = vqString(setting.c_str());
    app.webBrowser = vqString(setting.c_str());
    const std::string ran = c.program != nullptr ? c.program : kDocumentOpener;
    const size_t before = programs_.Runs(ran).size();
    WithoutBoxes([&] { SendCommand(frame, c.command); });
    ASSERT_TRUE(programs_.WaitForRuns(ran, before + 1));
    EXPECT_EQ(programs_.Runs(ran).back().args, Strings{c.document});
    EXPECT_EQ(programs_.Runs().size(), ++runsBefore);
  }
}

TEST_F(HelpMenuTest, TheAboutBoxNamesProductVersionAndPlatform) {
  MainFrame* frame = OpenFrame(documents_.File("none.htm"));
  wxTEST_DIALOG(SendCommand(frame, ID_ABOUT),
                ExpectBox("Quorin version 7.40\nDesigned for Linux (GTK)\n", "About Box",
                          wxOK | wxICON_INFORMATION));
}

// Start-up names docs/index.htm beside the program as the help page: the build puts it there.
TEST(HelpPagesTest, TheBuiltProgramHasItsDefaultHelpPage) {
  EXPECT_TRUE(FileExists(QUORIN_PROGRAM_FOLDER "/docs/index.htm"));
  const std::string page = ReadWhole(QUORIN_PROGRAM_FOLDER "/docs/index.htm");
  EXPECT_NE(page.find("<html"), std::string::npos);
}

}  // namespace
