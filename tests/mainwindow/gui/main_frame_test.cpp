/*
 * Checks the main window as it is built and driven on the GUI thread: menus, panes, sash, toolbar
 * settings, minimised state and work posted by other threads. The tests open their frames through
 * OpenScratchFrame and read the real widgets back. Layout and posted calls take effect only while
 * events are handled, so a test pumps the event loop before it reads a result that depends on
 * them. The menu tables hold literal ids and texts, so an item that is renumbered, reworded or
 * moved fails the comparison.
 */
#include "mainwindow/main_frame.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_splitter.h"
#include "support/files/message_box.h"
#include "tests/common/gui_test.h"
#include "windows_common/gui_dispatcher.h"

namespace {

using MainFrameTest = GuiTest;

// One expected menu entry. For a separator only the kind is compared, so its id and texts are
// placeholders.
struct ExpectedItem {
  int id;  // 0: a separator
  const char* text;
  const char* help;
  wxItemKind kind;
};

// The title keeps its mnemonic ampersand, because GetMenuLabel returns the label with it.
struct ExpectedMenu {
  const char* title;
  std::vector<ExpectedItem> items;
};

constexpr ExpectedItem kSeparator{0, "", "", wxITEM_SEPARATOR};

// The ids are plain numbers, not the ID_ constants: with the constants on both sides, a changed
// value would go unnoticed. A new menu item needs its row here at the same position.
const std::vector<ExpectedMenu>& ExpectedMenus() {
  static const std::vector<ExpectedMenu> menus = {
      {"&File",
       {{15, "Save Session", "Save conversation ", wxITEM_NORMAL},
        {16, "Save As", "Save conversation as", wxITEM_NORMAL},
        kSeparator,
        {18, "Send A File", "Send a file to a remote host", wxITEM_NORMAL},
        {20, "Browse Files", "Browse files uploaded from remote host", wxITEM_NORMAL},
        {21, "Stop File Transfer", "Stop sending or receiving a file", wxITEM_NORMAL},
        kSeparator,
        {1, "E&xit\tAlt-X", "Exit this program", wxITEM_NORMAL}}},
      {"&Edit",
       {{25, "Preferences", "Edit user preferences", wxITEM_NORMAL},
        kSeparator,
        {26, "Applications", "Edit external applications", wxITEM_NORMAL}}},
      {"Format",
       {{30, "Select Font", "Select a new text window font", wxITEM_NORMAL},
        {31, "Select Sender's Font Color", "Select font color for the sender's text messages",
         wxITEM_NORMAL},
        {32, "Select My Font Color", "Select font color for my text messages", wxITEM_NORMAL},
        kSeparator,
        {33, "Select Background Color", "Select a new text window background color",
         wxITEM_NORMAL}}},
      {"&View",
       {{52, "Clear\tCtrl-Z", "Clear the text screen", wxITEM_NORMAL},
        kSeparator,
        {61, "View Status Window\tCtrl-S", "View the status window", wxITEM_NORMAL},
        {62, "Close Status Window", "Close the status window", wxITEM_NORMAL},
        {53, "Clear Status Window", "Clear the status window", wxITEM_NORMAL},
        kSeparator,
        {59, "View Toolbar", "Toggle the toolbar on and off", wxITEM_CHECK},
        {60, "Move Toolbar", "Move the toolbar", wxITEM_CHECK}}},
      {"&Print",
       {{44, "Print", "Print converstion to a selected printer", wxITEM_NORMAL},
        {47, "Preview", "Preview the document before printing", wxITEM_NORMAL},
        {46, "Page Setup", "Setup the page options", wxITEM_NORMAL},
        {45, "Printer Setup", "Setup the printer options", wxITEM_NORMAL}}},
      {"&Help",
       {{72, "&Help Topics", "On-line Help", wxITEM_NORMAL},
        kSeparator,
        {71, "About Quorin", "Information about this program", wxITEM_NORMAL},
        kSeparator,
        {69, "Contact Varek", "Contact information", wxITEM_NORMAL},
        kSeparator,
        {70, "Quorin Home Page", "Visit this program's home page", wxITEM_NORMAL},
        kSeparator,
        {75, "WinSock Info", "Display your current WinSock version", wxITEM_NORMAL}}},
  };
  return menus;
}

TEST_F(MainFrameTest, TheMenusHoldEveryItemInOrder) {
  MainFrame* frame = OpenScratchFrame();
  wxMenuBar* bar = frame->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  const std::vector<ExpectedMenu>& expected = ExpectedMenus();
  // Fatal on purpose, as is the item count below: the loops index the expected tables by the bar's
  // own positions, and a mismatch would read past the end of one of them.
  ASSERT_EQ(bar->GetMenuCount(), expected.size());
  for (size_t m = 0; m < expected.size(); ++m) {
    EXPECT_EQ(bar->GetMenuLabel(m), expected[m].title);
    const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
    ASSERT_EQ(items.size(), expected[m].items.size()) << expected[m].title;
    size_t i = 0;
    for (const wxMenuItem* item : items) {
      const ExpectedItem& want = expected[m].items[i++];
      // The index has already moved on, so the trace counts from 1: the first entry of the File
      // menu is reported as "&File item 1".
      SCOPED_TRACE(std::string(expected[m].title) + " item " + std::to_string(i));
      EXPECT_EQ(item->GetKind(), want.kind);
      if (want.kind == wxITEM_SEPARATOR) continue;
      EXPECT_EQ(item->GetId(), want.id);
      // The label is compared with its accelerator part, for example "Clear\tCtrl-Z", and not just
      // the visible words.
      EXPECT_EQ(item->GetItemLabel(), want.text);
      EXPECT_EQ(item->GetHelp(), want.help);
    }
  }
  // The accelerators the texts name are the items' own.
  const struct {
    int id;
    int flags;
    int key;
  } accelerators[] = {{ID_EXIT, wxACCEL_ALT, 'X'},
                      {ID_CLEAR, wxACCEL_CTRL, 'Z'},
                      {ID_VIEW_STATUS, wxACCEL_CTRL, 'S'}};
  for (const auto& a : accelerators) {
    // GetAccel builds a new entry from the item's label and hands it to the caller, hence the
    // delete at the end of the loop. It returns null when the label names no accelerator.
    wxAcceleratorEntry* entry = bar->FindItem(a.id)->GetAccel();
    ASSERT_NE(entry, nullptr) << a.id;
    EXPECT_EQ(entry->GetFlags(), a.flags) << a.id;
    EXPECT_EQ(entry->GetKeyCode(), a.key) << a.id;
    delete entry;
  }
}

TEST_F(MainFrameTest, AfterConstructionThePanesTheStatusFieldAndTheSashAreInPlace) {
  MainFrame* frame = OpenScratchFrame();
  EXPECT_EQ(frame->GetId(), kMainFrameId);
  EXPECT_EQ(frame->GetName(), "frame");
  EXPECT_EQ(frame->GetTitle(), "Quorin");
  EXPECT_EQ(frame->GetIcons().GetIconCount(), 2u);
  EXPECT_EQ(frame->GetSize(), wxSize(550, 475));

  wxTextCtrl* pane = frame->ConversationPane();
  EXPECT_EQ(pane->GetValue(), "Quorin secure private point-to-point conversations\n");
  EXPECT_EQ(pane->GetId(), kConversationPaneId);
  EXPECT_EQ(pane->GetName(), "text");
  EXPECT_FALSE(pane->IsEditable());
  EXPECT_TRUE(pane->IsMultiLine());

  ASSERT_NE(frame->GetStatusBar(), nullptr);
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Quorin");

  MainSplitter* splitter = frame->Splitter();
  EXPECT_EQ(splitter->GetId(), kMainSplitterId);
  EXPECT_EQ(splitter->GetName(), "splitterWindow");
  // The checks of the two panes below mean something only when the window is split, so the test
  // stops here otherwise.
  ASSERT_TRUE(splitter->IsSplit());
  EXPECT_EQ(splitter->GetSplitMode(), wxSPLIT_HORIZONTAL);
  EXPECT_EQ(splitter->GetWindow1(), pane);
  EXPECT_EQ(splitter->GetWindow2(), frame->ChatPanelWindow());
  // The sash may reach its place only after pending size events have run, so this waits for 150
  // instead of reading once. On failure the message gives the position it did reach.
  EXPECT_TRUE(PumpUntil([&] { return splitter->GetSashPosition() == 150; }))
      << splitter->GetSashPosition();
  EXPECT_TRUE(pane->IsShown());
  EXPECT_TRUE(frame->GetMenuBar()->IsChecked(ID_VIEW_TOOLBAR));
  EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_MOVE_TOOLBAR));

  SaveScreenshot(frame, "main_frame");
}

// Only the value 1 checks the View item; 0, 2 and -1 all leave it unchecked. The stored
// orientation counts only in that case: {1, 0} gives 0, while {0, 0} and {-1, 0} give 1 although
// the setting is 0.
TEST_F(MainFrameTest, TheToolbarSettingsDecideTheViewCheckAndTheOrientation) {
  const struct {
    int viewToolBar;
    int toolBarHorizontal;
    bool checked;
    int horizontal;
  } cases[] = {
      {1, 1, true, 1}, {1, 0, true, 0}, {0, 0, false, 1}, {2, 1, false, 1}, {-1, 0, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "viewToolBar " << c.viewToolBar << ", horizontal "
                                    << c.toolBarHorizontal);
    MainFrame* frame = OpenScratchFrame([&](AppGlobals& app) {
      app.viewToolBar = c.viewToolBar;
      app.toolBarHorizontal = c.toolBarHorizontal;
    });
    EXPECT_EQ(frame->GetMenuBar()->IsChecked(ID_VIEW_TOOLBAR), c.checked);
    EXPECT_FALSE(frame->GetMenuBar()->IsChecked(ID_MOVE_TOOLBAR));
    EXPECT_EQ(frame->HorizontalToolBar(), c.horizontal);
    // Each case closes its frame before the next opens, and a frame that will not close ends the
    // test rather than running on beside the next one.
    ASSERT_TRUE(CloseFrame(frame));
  }
}

TEST_F(MainFrameTest, TheSashNeverUnsplitsTheWindow) {
  MainFrame* frame = OpenScratchFrame();
  MainSplitter* splitter = frame->Splitter();
  // Lets the initial layout settle first, so that a late move to 150 cannot undo the positions set
  // below.
  PumpUntil([&] { return splitter->GetSashPosition() == 150; });
  // A double click on the sash and a drag to either edge keep both panes.
  splitter->OnDoubleClickSash(10, splitter->GetSashPosition());
  EXPECT_TRUE(splitter->IsSplit());
  // Position 0 would leave the upper pane no height. The pump lets the layout react before the
  // sash is read.
  splitter->SetSashPosition(0);
  PumpFor(50);
  EXPECT_TRUE(splitter->IsSplit());
  EXPECT_GE(splitter->GetSashPosition(), kMinimumPaneHeight);
  // The full client height is the opposite extreme: it would leave nothing for the lower pane, so
  // here that pane's own height is measured.
  splitter->SetSashPosition(splitter->GetClientSize().GetHeight());
  PumpFor(50);
  EXPECT_TRUE(splitter->IsSplit());
  EXPECT_GE(splitter->GetWindow2()->GetSize().GetHeight(), kMinimumPaneHeight);
}

TEST_F(MainFrameTest, MinimisingIsSeenFromAnyThread) {
  MainFrame* frame = OpenScratchFrame();
  // The GUI thread is blocked in join while the worker asks, so IsMinimised has to answer without
  // its help; a version that waited for the GUI thread would hang here. The join also makes it
  // sound to read the plain bool afterwards.
  auto minimisedOnWorker = [frame] {
    bool minimised = false;
    std::thread worker([&] { minimised = frame->IsMinimised(); });
    worker.join();
    return minimised;
  };
  EXPECT_FALSE(minimisedOnWorker());
  // The event is handed to the frame directly, so the result does not depend on a window manager
  // really minimising the window.
  wxIconizeEvent iconized(frame->GetId(), true);
  frame->ProcessWindowEvent(iconized);
  EXPECT_TRUE(minimisedOnWorker());
  wxIconizeEvent restored(frame->GetId(), false);
  frame->ProcessWindowEvent(restored);
  EXPECT_FALSE(minimisedOnWorker());
}

TEST_F(MainFrameTest, WorkersMessagesAndStatusTextAppearOnlyOnTheGuiThreadInOrder) {
  MainFrame* frame = OpenScratchFrame();
  RouteMessageBoxes();
  std::thread worker([frame] {
    frame->ShowMessage("first from a worker");
    // The three parts arrive as one text, "second from a worker", which the expectation below
    // checks.
    vqMessageBox::Show("second", " from ", "a worker");
    EXPECT_EQ(frame->WriteStatusBar("worker status", 1), 1);
  });
  // No events are handled during the join, so nothing the worker posted can have run by the next
  // check.
  worker.join();
  // Posted, not shown: the worker did not wait for the GUI thread.
  EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "Quorin");
  // The status text was written last, so waiting for it lets both boxes come first. The
  // expectations are met in the order listed, which proves the order of the posts.
  wxTEST_DIALOG(PumpUntil([&] {
                  return frame->GetStatusBar()->GetStatusText(0) == "worker status";
                }),
                ExpectMessageBox("first from a worker"), ExpectMessageBox("second from a worker"));
  // On the GUI thread the box is shown at once.
  wxTEST_DIALOG(frame->ShowMessage("from the GUI thread"),
                ExpectMessageBox("from the GUI thread"));
}

}  // namespace
