// The statistics dialog on the screen: built hidden, a refresh shows the program's state, Refresh
// does nothing while a chatroom answer is pending, and Close ends a modal run and the pending state.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/textctrl.h>

#include "app/app_globals.h"
#include "dialogs/online_stats_dialog.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"

namespace {

using OnlineStatsDialogTest = GuiTest;

// No session runs in this test: the program state is written straight into AppGlobals, and what
// the dialog then prints is compared with it.
TEST_F(OnlineStatsDialogTest, RefreshShowsTheStateAndLeavesAScreenshot) {
  MainFrame* frame = OpenScratchFrame();
  OnlineStatsDialog* stats = frame->GetStatsDialog();
  ASSERT_NE(stats, nullptr);
  EXPECT_FALSE(stats->IsShown());
  EXPECT_EQ(stats->GetId(), kOnlineStatsDialogId);
  EXPECT_EQ(stats->GetTitle(), "Quorin Online Stats");
  EXPECT_EQ(stats->CloseButton()->GetLabel(), "Close");
  EXPECT_EQ(stats->RefreshButton()->GetLabel(), "Refresh");
  EXPECT_FALSE(stats->Text()->IsEditable());
  EXPECT_GE(stats->GetSize().GetWidth(), 400);
  EXPECT_GE(stats->GetSize().GetHeight(), 420);

  AppGlobals& app = frame->App();
  // With uploads off the text ends in a fixed line, so the ending can be compared exactly.
  app.allowUploads = 0;
  app.hosting = 1;
  app.chatPort = 4321;
  app.SetShared(app.sessionKey, "a session key");
  app.SetShared(app.sessionServerText, "127.0.0.1\n");
  stats->RefreshStatistics();
  stats->Show(true);
  // Show returns before the window is necessarily on the screen, and the screenshot needs it
  // there.
  ASSERT_TRUE(PumpUntil([&] { return stats->IsShownOnScreen(); }));
  const wxString text = stats->Text()->GetValue();
  EXPECT_TRUE(text.StartsWith("You are configured as chat server\n127.0.0.1\nPort Number: 4321\n"))
      << text;
  EXPECT_TRUE(text.EndsWith("No chat clients are connected\n\n"
                            "File sharing has been disabled on this host\n"))
      << text;
  SaveScreenshot(stats, "online_stats_dialog");

  // The state changes; Refresh rebuilds the whole text.
  app.hosting = 0;
  SendCommand(stats->RefreshButton(), kOnlineStatsRefreshId, wxEVT_BUTTON);
  EXPECT_TRUE(stats->Text()->GetValue().StartsWith("You are not hosting any chat sessions\n"));

  SendCommand(stats->CloseButton(), kOnlineStatsCloseId, wxEVT_BUTTON);
  EXPECT_FALSE(stats->IsShown());
}

TEST_F(OnlineStatsDialogTest, RefreshWaitsForAPendingAnswerAndCloseEndsTheModalRun) {
  MainFrame* frame = OpenScratchFrame();
  OnlineStatsDialog* stats = frame->GetStatsDialog();
  ASSERT_NE(stats, nullptr);
  AppGlobals& app = frame->App();
  stats->RefreshStatistics();
  // This text was built before hosting is set to 1 below. A rebuild would change its first line,
  // so finding the same text again shows that Refresh left it alone.
  const wxString before = stats->Text()->GetValue();

  app.roomStatsPending = 1;
  app.hosting = 1;
  int closedWith = 0;
  // Queued before ShowModal because that call blocks; the modal event loop then runs the lambda.
  // Its captures by reference stay valid, since the locals live until ShowModal has returned.
  stats->CallAfter([&] {
    SendCommand(stats->RefreshButton(), kOnlineStatsRefreshId, wxEVT_BUTTON);
    EXPECT_EQ(stats->Text()->GetValue(), before);  // nothing while an answer is pending
    SendCommand(stats->CloseButton(), kOnlineStatsCloseId, wxEVT_BUTTON);
  });
  closedWith = stats->ShowModal();
  EXPECT_EQ(closedWith, wxID_CLOSE);
  // The test set this flag by hand and never clears it itself, so the zero has to come from the
  // dialog.
  EXPECT_EQ(app.roomStatsPending.load(), 0);
  EXPECT_FALSE(stats->IsShown());
}

}  // namespace
