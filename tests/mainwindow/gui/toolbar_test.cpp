// The toolbar on a real frame: built or not from the settings, the ten tools in order, View
// Toolbar and Move Toolbar with the keys they write, one bar after many rebuilds, and a tool's
// command reaching the frame.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <string>

#include "app/app_globals.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"
#include "tests/common/scratch_folder.h"

namespace {

class ToolBarTest : public GuiTest {
 protected:
  MainFrame* Open(int viewToolBar, int horizontal) {
    return OpenScratchFrame([&](AppGlobals& app) {
      app.viewToolBar.store(viewToolBar);
      app.toolBarHorizontal.store(horizontal);
    });
  }
  // Toggles a check item as the menu does, then sends its command.
  static void Toggle(MainFrame* frame, int id) {
    wxMenuBar* menus = frame->GetMenuBar();
    menus->Check(id, !menus->IsChecked(id));
    SendCommand(frame, id);
  }
  std::string Ini() const { return ReadWhole(Scratch().File("quorin.ini")); }
  static bool Vertical(MainFrame* frame) {
    return (frame->GetToolBar()->GetWindowStyleFlag() & wxTB_VERTICAL) != 0;
  }
  static int ToolBarChildren(MainFrame* frame) {
    int count = 0;
    for (wxWindow* child : frame->GetChildren())
      // IsKindOf, not wxDynamicCast: the macro casts every child to the toolbar type first.
      if (child->IsKindOf(wxCLASSINFO(wxToolBar)) && !child->IsBeingDeleted()) ++count;
    return count;
  }
};

TEST_F(ToolBarTest, ToolsInOrderWithTheirHelp) {
  MainFrame* frame = Open(1, 1);
  wxToolBar* bar = frame->GetToolBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetId(), 1027);
  EXPECT_FALSE(Vertical(frame));
  EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_VIEW_TOOLBAR));
  EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_MOVE_TOOLBAR));
  struct Tool { int id; const char* help; };
  const Tool expected[] = {{15, "Save Conversation"}, {16, "Save Conversation As"},
                           {-1, nullptr},             {30, "Select Font"},
                           {-1, nullptr},             {44, "Print"},
                           {47, "Print Preview"},     {46, "Page Setup"},
                           {-1, nullptr},             {52, "Clear"},
                           {-1, nullptr},             {18, "Send A File"},
                           {21, "Stop File Transfer"}, {-1, nullptr},
                           {72, "Online Help"}};
  ASSERT_EQ(bar->GetToolsCount(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
    SCOPED_TRACE(i);
    const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
    if (expected[i].id < 0) {
      EXPECT_TRUE(tool->IsSeparator());
      continue;
    }
    EXPECT_EQ(tool->GetId(), expected[i].id);
    EXPECT_EQ(tool->GetShortHelp(), expected[i].help);
    EXPECT_TRUE(tool->GetLongHelp().empty());
    EXPECT_TRUE(tool->GetNormalBitmap().IsOk());
  }
  PumpFor(200);
  SaveScreenshot(frame, "toolbar_horizontal");

  // A tool's command is the menu command of the same id: Clear empties the pane.
  frame->ConversationPane()->AppendText("some words\n");
  wxCommandEvent click(wxEVT_TOOL, ID_CLEAR);
  click.SetEventObject(bar);
  bar->ProcessWindowEvent(click);
  EXPECT_TRUE(frame->ConversationPane()->IsEmpty());
}

TEST_F(ToolBarTest, HiddenAtStartViewBuildsIt) {
  MainFrame* frame = Open(0, 1);
  EXPECT_EQ(frame->GetToolBar(), nullptr);
  EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_VIEW_TOOLBAR));
  Toggle(frame, ID_VIEW_TOOLBAR);
  ASSERT_NE(frame->GetToolBar(), nullptr);
  EXPECT_FALSE(Vertical(frame));
  EXPECT_NE(Ini().find("ViewToolBar=TRUE"), std::string::npos) << Ini();
}

TEST_F(ToolBarTest, VerticalMovesToHorizontalAndKeepsOrientationWhenHidden) {
  MainFrame* frame = Open(1, 0);
  ASSERT_NE(frame->GetToolBar(), nullptr);
  EXPECT_TRUE(Vertical(frame));
  PumpFor(200);
  SaveScreenshot(frame, "toolbar_vertical");

  // Off and on again: still vertical; the removal clears Move's mark.
  Toggle(frame, ID_MOVE_TOOLBAR);
  Toggle(frame, ID_MOVE_TOOLBAR);
  EXPECT_TRUE(Vertical(frame));
  Toggle(frame, ID_VIEW_TOOLBAR);
  EXPECT_EQ(frame->GetToolBar(), nullptr);
  EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_MOVE_TOOLBAR));
  EXPECT_NE(Ini().find("ViewToolBar=FALSE"), std::string::npos) << Ini();
  Toggle(frame, ID_VIEW_TOOLBAR);  // on again: the orientation last written
  ASSERT_NE(frame->GetToolBar(), nullptr);
  EXPECT_TRUE(Vertical(frame));
  Toggle(frame, ID_MOVE_TOOLBAR);
  EXPECT_FALSE(Vertical(frame));
  EXPECT_EQ(frame->HorizontalToolBar(), 1);
  EXPECT_NE(Ini().find("ToolBarOrientation=Horizontal"), std::string::npos) << Ini();
}

TEST_F(ToolBarTest, MoveWhileHiddenShowsTheNewOrientation) {
  // Hidden and vertical at start: the frame's own flag says horizontal.
  MainFrame* frame = Open(0, 0);
  EXPECT_EQ(frame->GetToolBar(), nullptr);
  Toggle(frame, ID_MOVE_TOOLBAR);
  ASSERT_NE(frame->GetToolBar(), nullptr);
  EXPECT_FALSE(Vertical(frame));
  EXPECT_NE(Ini().find("ToolBarOrientation=Horizontal"), std::string::npos) << Ini();
  EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_VIEW_TOOLBAR));
  EXPECT_EQ(Ini().find("ViewToolBar"), std::string::npos) << Ini();
}

TEST_F(ToolBarTest, ManyRebuildsLeaveOneBar) {
  MainFrame* frame = Open(1, 1);
  for (int i = 0; i < 20; ++i) Toggle(frame, ID_MOVE_TOOLBAR);
  PumpFor(100);
  EXPECT_EQ(ToolBarChildren(frame), 1);
  EXPECT_EQ(frame->GetToolBar()->GetToolsCount(), 15u);
}

}  // namespace
