// The event window on the screen: built hidden, Cancel and the close box clear and hide it while
// idle, worker lines reach it through the frame.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <thread>

#include "dialogs/event_window.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"

namespace {

using EventWindowTest = GuiTest;

TEST_F(EventWindowTest, BuiltHiddenWithItsControls) {
  MainFrame* frame = OpenScratchFrame();
  EventWindow* events = frame->GetEventWindow();
  ASSERT_NE(events, nullptr);
  EXPECT_FALSE(events->IsShown());
  EXPECT_FALSE(events->IsModal());
  EXPECT_EQ(events->GetId(), kEventWindowId);
  EXPECT_EQ(events->GetTitle(), "Quorin Event Window");
  EXPECT_EQ(events->GetName(), "Quorin Event Window");
  EXPECT_EQ(events->GetParent(), frame);
  ASSERT_NE(events->Gauge(), nullptr);
  ASSERT_NE(events->Text(), nullptr);
  ASSERT_NE(events->CancelButton(), nullptr);
  EXPECT_EQ(events->CancelButton()->GetId(), kEventCancelId);
  EXPECT_EQ(events->CancelButton()->GetLabel(), "Cancel");
  EXPECT_FALSE(events->Text()->IsEditable());
  EXPECT_TRUE(events->Text()->IsMultiLine());
  EXPECT_EQ(events->Text()->GetFont().GetPointSize(), 10);
  EXPECT_GE(events->GetSize().GetWidth(), 350);
  EXPECT_GE(events->GetSize().GetHeight(), 320);
  EXPECT_TRUE(events->HasFlag(wxCLOSE_BOX) && events->HasFlag(wxRESIZE_BORDER));
}

TEST_F(EventWindowTest, CancelAndTheCloseBoxHideAndClearTheIdleWindow) {
  MainFrame* frame = OpenScratchFrame();
  EventWindow* events = frame->GetEventWindow();
  ASSERT_NE(events, nullptr);
  wxWeakRef<wxWindow> alive(events);

  auto showWithALine = [&] {
    events->PrepareWait(60);
    events->Gauge()->SetValue(1234);
    events->AppendText("Connecting to host example");
    ASSERT_TRUE(events->IsShown());
    ASSERT_EQ(events->Text()->GetValue(), "Connecting to host example\n");
    // On the screen before the user can press anything (a hide in the same turn as the show
    // would be undone when the toolkit maps the window).
    ASSERT_TRUE(PumpUntil([&] { return events->IsShownOnScreen(); }));
  };
  auto expectHiddenAndClear = [&] {
    ASSERT_TRUE(alive);
    EXPECT_FALSE(events->IsShown());
    EXPECT_EQ(events->Text()->GetValue(), "");
    EXPECT_EQ(events->Gauge()->GetValue(), 0);
    EXPECT_EQ(events->CancelRequests(), 0);
  };

  showWithALine();
  EXPECT_EQ(events->Gauge()->GetRange(), 600000);
  EXPECT_TRUE(SendCommand(events, kEventCancelId, wxEVT_BUTTON));
  expectHiddenAndClear();

  showWithALine();
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, events->GetId());
  close.SetEventObject(events);
  close.SetCanVeto(true);
  events->ProcessWindowEvent(close);
  EXPECT_TRUE(close.GetVeto());
  PumpFor(50);
  expectHiddenAndClear();
}

TEST_F(EventWindowTest, AWorkersLinesReachTheWindowInOrder) {
  MainFrame* frame = OpenScratchFrame();
  EventWindow* events = frame->GetEventWindow();
  ASSERT_NE(events, nullptr);
  events->PrepareWait(60);
  std::thread worker([frame] {
    frame->AppendEventText("first");
    frame->AppendEventText("second");
  });
  worker.join();
  // A GUI-thread line through the same door comes after what the worker posted before it.
  events->AppendTextLocked("third");
  EXPECT_EQ(events->Text()->GetValue(), "first\nsecond\nthird\n");
}

TEST_F(EventWindowTest, ASessionTimeOutOfZeroKeepsTheGaugeUsable) {
  MainFrame* frame = OpenScratchFrame();
  EventWindow* events = frame->GetEventWindow();
  ASSERT_NE(events, nullptr);
  events->PrepareWait(0);
  EXPECT_EQ(events->Range(), 0);
  EXPECT_EQ(events->Gauge()->GetValue(), 0);
  PumpFor(50);
  events->RequestCancel();
  EXPECT_FALSE(events->IsShown());
}

}  // namespace
