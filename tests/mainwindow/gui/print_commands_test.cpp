// The Print and Preview commands on a real frame: an unsupported paper stops both with the paper
// box before anything opens; Preview opens a preview frame titled with the product name that
// closes cleanly.
#include <gtest/gtest.h>
#include <wx/cmndata.h>
#include <wx/paper.h>
#include <wx/print.h>
#include <wx/textctrl.h>

#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/print_data.h"
#include "tests/common/gui_test.h"

namespace {

class PrintCommandsTest : public GuiTest {
 protected:
  void TearDown() override {
    ProgramPrintData().SetPaperId(wxPAPER_LETTER);
    GuiTest::TearDown();
  }
  static wxPreviewFrame* OpenPreview() {
    // Told apart by class information first: wxDynamicCast's compile-time check casts every
    // window to the preview type, which the undefined-behaviour checker rightly refuses.
    for (wxWindow* window : wxTopLevelWindows) {
      if (window->IsKindOf(wxCLASSINFO(wxPreviewFrame)) && !window->IsBeingDeleted()) {
        return static_cast<wxPreviewFrame*>(window);
      }
    }
    return nullptr;
  }
};

TEST_F(PrintCommandsTest, UnsupportedPaperStopsBothCommands) {
  MainFrame* frame = OpenScratchFrame();
  RouteMessageBoxes();
  ProgramPrintData().SetPaperId(wxPAPER_B5);
  for (int id : {ID_PRINT, ID_PREVIEW}) {
    SCOPED_TRACE(id);
    wxTEST_DIALOG(SendCommand(frame, id),
                  ExpectMessageBox("The selected paper size is not supported by this printer\n  ",
                                   "Program Message", wxID_OK));
    EXPECT_EQ(OpenPreview(), nullptr);
  }
}

TEST_F(PrintCommandsTest, PreviewOpensATitledFrame) {
  MainFrame* frame = OpenScratchFrame();
  ProgramPrintData().SetPaperId(wxPAPER_A4);
  for (int i = 0; i < 60; ++i) frame->ConversationPane()->AppendText("a conversation line\n");
  SendCommand(frame, ID_PREVIEW);
  wxPreviewFrame* preview = OpenPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetTitle(), "Quorin");
  ASSERT_TRUE(PumpUntil([&] { return preview->IsShownOnScreen(); }));
  PumpFor(300);
  SaveScreenshot(preview, "print_preview");
  // The pane cleared under the preview changes nothing it shows.
  frame->ConversationPane()->Clear();
  PumpFor(100);
  preview->Close(true);
  EXPECT_TRUE(PumpUntil([] { return OpenPreview() == nullptr; }));
}

}  // namespace
