/*
 * Opens scratch main frames and checks the chat panel inside them: the order, ids, labels and
 * sizes of its controls, the flag that presets its multi-line box, and what a line feed in the
 * input does with no session. Settings go in through the callback given to OpenScratchFrame, and
 * the assertions then read their effect on the panel. Whatever reaches the panel through the event
 * loop is checked only after pumping that loop. The last test swaps the message box handler and
 * has to put the old one back.
 */
#include "mainwindow/chat_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbox.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_splitter.h"
#include "support/files/message_box.h"
#include "tests/common/gui_test.h"

namespace {

using ChatPanelTest = GuiTest;

// The panel's own children and the session box's, each in creation (tab) order.
void ExpectChildren(const wxWindow* parent, const std::vector<const wxWindow*>& children) {
  // Copied into a vector so that one comparison covers count and order: a missing, extra or
  // swapped child fails it.
  std::vector<const wxWindow*> actual;
  for (const wxWindow* child : parent->GetChildren()) actual.push_back(child);
  EXPECT_EQ(actual, children);
}

TEST_F(ChatPanelTest, ControlsStandInTabOrderWithTheirIdsAndLabels) {
  for (const int option : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "chatPanelOption " << option);
    MainFrame* frame = OpenScratchFrame([option](AppGlobals& app) {
      app.chatPanelOption = option;
      // Not the default black, so the foreground check on the input proves that the colour came
      // from this setting.
      app.localTextColour = Rgb{0, 0, 200};
    });
    ChatPanel* panel = frame->GetChatPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(frame->Splitter()->GetWindow2(), panel);
    EXPECT_EQ(panel->GetId(), ID_CHAT_PANEL);
    EXPECT_TRUE(panel->HasFlag(wxTAB_TRAVERSAL));

    ExpectChildren(panel, {panel->Input(), panel->SendButton(), panel->MultiLineBox(),
                           panel->SessionBox()});
    std::vector<const wxWindow*> sessionButtons = {panel->HostButton(), panel->ConnectButton(),
                                                   panel->ConfigButton(), panel->InviteButton(),
                                                   panel->EndButton()};
    // ChatRoom belongs between End and Stats: seven buttons with option 1, six with option 0.
    if (option != 0) sessionButtons.push_back(panel->ChatRoomButton());
    sessionButtons.push_back(panel->StatsButton());
    ExpectChildren(panel->SessionBox(), sessionButtons);
    EXPECT_EQ(panel->ChatRoomButton() != nullptr, option != 0);

    const struct {
      wxWindow* control;
      int id;
      const char* label;
    } controls[] = {
        {panel->SendButton(), ID_SEND, "<Send>"},
        {panel->MultiLineBox(), wxID_ANY, "Process multi-line text"},
        {panel->SessionBox(), wxID_ANY, "Session"},
        {panel->HostButton(), ID_HOST, "Host"},
        {panel->ConnectButton(), ID_CONNECT, "Connect"},
        {panel->ConfigButton(), ID_CONFIG, "Config"},
        {panel->InviteButton(), ID_INVITE, "Invite"},
        {panel->EndButton(), ID_END, "End"},
        {panel->ChatRoomButton(), ID_CHATROOM, "ChatRoom"},
        {panel->StatsButton(), ID_STATS, "Stats"},
    };
    for (const auto& c : controls) {
      // With option 0 the ChatRoom entry is null and must not be dereferenced.
      if (c.control == nullptr) continue;
      SCOPED_TRACE(c.label);
      // wxID_ANY asks the toolkit to generate an id, so the control's real id would not equal it.
      if (c.id != wxID_ANY) {
        EXPECT_EQ(c.control->GetId(), c.id);
      }
      EXPECT_EQ(c.control->GetLabel(), c.label);
      EXPECT_GE(c.control->GetSize().GetHeight(), 25);
    }

    // The input: multi-line, rich, in the own-text colour and the conversation's font, with the
    // focus; at least as large as drawn.
    ChatInputCtrl* input = panel->Input();
    EXPECT_EQ(input->GetId(), ID_CHAT_INPUT);
    EXPECT_TRUE(input->IsMultiLine());
    EXPECT_TRUE(input->HasFlag(wxTE_RICH));
    EXPECT_TRUE(input->IsEditable());
    EXPECT_EQ(input->typingNotices, 1);
    EXPECT_EQ(input->GetForegroundColour(), wxColour(0, 0, 200));
    EXPECT_EQ(input->GetFont(), MakeFont(frame->App().userFont));
    EXPECT_GE(input->GetMinSize().GetWidth(), 530);
    EXPECT_GE(input->GetMinSize().GetHeight(), 100);
    EXPECT_TRUE(PumpUntil([input] { return wxWindow::FindFocus() == input; }));

    // Stats stands last on the right of its row, whether or not ChatRoom is there.
    for (const wxWindow* button : sessionButtons) {
      if (button == panel->StatsButton()) continue;
      // GetRight is the last pixel inside the rectangle: a button at x 0 and 80 wide gives 79, so
      // a neighbour starting at 80 still passes.
      EXPECT_LT(button->GetRect().GetRight(), panel->StatsButton()->GetRect().GetLeft());
    }
    EXPECT_FALSE(panel->MultiLineBox()->GetValue());
    if (option != 0) SaveScreenshot(panel, "chat_panel");
    ASSERT_TRUE(CloseFrame(frame));
  }
}

TEST_F(ChatPanelTest, TheFlagChecksTheMultiLineBoxOnceAndIsThenCleared) {
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) { app.chatPanelFlag = 1; });
  EXPECT_TRUE(frame->GetChatPanel()->MultiLineBox()->GetValue());
  EXPECT_EQ(frame->App().chatPanelFlag.load(), 0);
  ASSERT_TRUE(CloseFrame(frame));

  // A flag of 2 is cleared like 1 but leaves the box unchecked, so being non-zero is not enough.
  frame = OpenScratchFrame([](AppGlobals& app) { app.chatPanelFlag = 2; });
  EXPECT_FALSE(frame->GetChatPanel()->MultiLineBox()->GetValue());
  EXPECT_EQ(frame->App().chatPanelFlag.load(), 0);
}

}  // namespace

namespace {

// Counts the program's message boxes instead of showing them.
int gBoxes = 0;
// Returns at once, so no modal dialog holds up the test.
void CountBox(const char*) { ++gBoxes; }

TEST_F(ChatPanelTest, EnterWithoutASessionShowsTheBoxAfterTheChangeAndKeepsTheText) {
  MainFrame* frame = OpenScratchFrame();
  ChatInputCtrl* input = frame->GetChatPanel()->Input();
  gBoxes = 0;
  const vqMessageHandler previous = vqMessageBox::SetHandler(&CountBox);

  // The change event asks for the send; the send (and its box) comes after the event returned.
  input->SetValue("hello\n");
  EXPECT_EQ(gBoxes, 0);
  // The result can be ignored, because a time-out leaves the count at 0 and the next check fails.
  PumpUntil([] { return gBoxes > 0; }, 3000);
  EXPECT_EQ(gBoxes, 1);
  EXPECT_EQ(input->GetValue(), "hello\n");

  // Every further change of a text with a line feed asks again; one without does not.
  input->AppendText("more");
  PumpFor(100);
  EXPECT_EQ(gBoxes, 2);
  input->SetValue("no line feed");
  // A box that must not appear gives nothing to wait for, so the loop runs for a fixed time
  // instead.
  PumpFor(100);
  EXPECT_EQ(gBoxes, 2);
  frame->GetChatPanel()->MultiLineBox()->SetValue(true);
  input->SetValue("checked\n");
  PumpFor(100);
  EXPECT_EQ(gBoxes, 2);

  // The checks above are EXPECTs, which carry on after a failure, so this line is still reached.
  vqMessageBox::SetHandler(previous);
}

}  // namespace
