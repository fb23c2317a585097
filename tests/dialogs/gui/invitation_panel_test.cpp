// The Invitation panel as the user meets it: its controls, the recipient list over the stored
// list, Add, Remove, the refusals, and hiding.
#include "dialogs/invitation_panel.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/lists/open_database.h"
#include "invitation_panel_helper.h"
#include "mainwindow/main_frame.h"
#include "tests/common/fail_writes.h"
#include "tests/common/faulty_system.h"
#include "tests/common/gui_test.h"
#include "windows_common/toolkit_text.h"

namespace {

using Lines = std::vector<std::string>;

class InvitationPanelTest : public GuiTest {};

// The children in the order the keyboard visits them, boxes before what they hold.
void CollectChildren(wxWindow* window, std::vector<wxWindow*>* out) {
  for (wxWindow* child : window->GetChildren()) {
    // A top-level window can be a child by ownership without standing inside the panel; it is left
    // out together with everything it holds.
    if (child->IsTopLevel()) continue;
    out->push_back(child);
    CollectChildren(child, out);
  }
}

// Goes by the C++ type of the control. A kind not listed gives "other", which matches no row of
// the expected table and so fails the test.
std::string KindOf(wxWindow* window) {
  if (dynamic_cast<wxStaticBox*>(window) != nullptr) return "box";
  if (dynamic_cast<wxStaticText*>(window) != nullptr) return "label";
  if (dynamic_cast<wxButton*>(window) != nullptr) return "button";
  if (dynamic_cast<wxListBox*>(window) != nullptr) return "list";
  if (dynamic_cast<wxTextCtrl*>(window) != nullptr) return "text";
  return "other";
}

TEST_F(InvitationPanelTest, IsBuiltHiddenWithItsControlsInTabOrderAndTheStoredLinesSorted) {
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) {
    OpenInviteList(app);
    // Stored out of order on purpose: lines that come back as alpha, bravo, charlie must have been
    // sorted by the list.
    for (const char* name : {"charlie", "alpha", "bravo"}) {
      StoreRecipient(app, name, (std::string(name) + "@example.test").c_str());
    }
  });
  InvitationPanel* panel = frame->GetInvitationPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->IsShown());
  EXPECT_EQ(panel->GetId(), kInvitationPanelId);
  EXPECT_EQ(panel->GetTitle(), "Quorin Invitation Panel");
  EXPECT_EQ(panel->GetName(), "Quorin Invitation Panel");
  EXPECT_GE(panel->GetMinSize().x, 400);
  EXPECT_GE(panel->GetMinSize().y, 465);
  EXPECT_TRUE(panel->HasFlag(wxCLOSE_BOX));

  // One row per control, in the order CollectChildren() yields them. A box comes before its
  // contents, so the table also shows which controls belong together.
  struct Expected {
    const char* kind;
    const char* label;
    int id;  // wxID_ANY: any id the toolkit gave it
  };
  const Expected expected[] = {
      {"box", "Add Database Entry", wxID_ANY},
      {"label", "Nickname", wxID_ANY},
      {"text", "", wxID_ANY},
      {"label", "Recipient Email Address", wxID_ANY},
      {"text", "", wxID_ANY},
      {"button", "Add", kInvitationAddId},
      {"button", "Remove", kInvitationRemoveId},
      {"box", "Invitation Database", wxID_ANY},
      {"list", "", kInvitationListId},
      {"box", "Message", wxID_ANY},
      {"text", "", wxID_ANY},
      {"button", "Send", kInvitationSendId},
      {"button", "Close", kInvitationCloseId},
  };
  std::vector<wxWindow*> children;
  CollectChildren(panel, &children);
  // Must be an ASSERT, because the loop uses one index for both sequences and would read past the
  // shorter one.
  ASSERT_EQ(children.size(), std::size(expected));
  for (size_t i = 0; i < children.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(KindOf(children[i]), expected[i].kind);
    // Text fields and the list have no caption to compare; their empty label in the table is only
    // a filler.
    if (KindOf(children[i]) != "text" && KindOf(children[i]) != "list") {
      EXPECT_EQ(children[i]->GetLabel(), expected[i].label);
    }
    if (expected[i].id != wxID_ANY) {
      EXPECT_EQ(children[i]->GetId(), expected[i].id);
    }
  }
  // Index 10 is the third text field, right after the "Message" box at index 9. This ties the
  // position in the tab order to the accessor the other tests use.
  EXPECT_EQ(children[10], panel->MessageText());
  EXPECT_TRUE(panel->MessageText()->IsMultiLine());
  EXPECT_TRUE(panel->RecipientListBox()->HasFlag(wxLB_SORT));

  // No panel was shown or pressed before this, so the lines were read in while the panel was still
  // hidden.
  EXPECT_EQ(ListLines(panel), Lines({"alpha - alpha@example.test", "bravo - bravo@example.test",
                                     "charlie - charlie@example.test"}));

  panel->MessageText()->SetValue("Hello,\njoin me.");
  panel->Show(true);
  ASSERT_TRUE(PumpUntil([panel] { return panel->IsShownOnScreen(); }));
  SaveScreenshot(panel, "invitation_panel");
}

TEST_F(InvitationPanelTest, AddAndRemoveWorkOnTheLinesTheyShow) {
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) { OpenInviteList(app); });
  InvitationPanel* panel = frame->GetInvitationPanel();
  panel->Show(true);

  TypeEntry(panel, "Anne", "anne-marie@example.test");
  ASSERT_TRUE(Press(panel, kInvitationAddId));
  // A successful Add empties both fields, while a refused one keeps them.
  EXPECT_EQ(panel->NicknameText()->GetValue(), "");
  EXPECT_EQ(panel->AddressText()->GetValue(), "");
  TypeEntry(panel, "anne", "anne@new.example.test");
  ASSERT_TRUE(Press(panel, kInvitationAddId));
  // An empty nickname is accepted and replaced by "QuorinClient"; only the address is required.
  TypeEntry(panel, "", "anon@example.test");
  ASSERT_TRUE(Press(panel, kInvitationAddId));
  EXPECT_EQ(ListLines(panel),
            Lines({"Anne - anne@new.example.test", "QuorinClient - anon@example.test"}));

  // Remove with nothing selected does nothing.
  panel->RecipientListBox()->SetSelection(wxNOT_FOUND);
  ASSERT_TRUE(Press(panel, kInvitationRemoveId));
  EXPECT_EQ(ListLines(panel).size(), 2u);

  ASSERT_TRUE(SelectLine(panel, "Anne - anne@new.example.test"));
  ASSERT_TRUE(Press(panel, kInvitationRemoveId));
  // Both sides are checked: the list box shows the line gone, and StoredLines() reads the database
  // to show that it was removed there too.
  EXPECT_EQ(ListLines(panel), Lines({"QuorinClient - anon@example.test"}));
  EXPECT_EQ(StoredLines(frame->App()), Lines({"QuorinClient - anon@example.test"}));
}

// A store that fails is told, and the line still shows so that this run can send to it.
TEST_F(InvitationPanelTest, AFailedStoreIsReportedAndItsLineShown) {
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) { OpenInviteList(app); });
  InvitationPanel* panel = frame->GetInvitationPanel();
  panel->Show(true);
  TypeEntry(panel, "Ann", "ann@example.test");
  {
    // Writes fail from the first one on, and only inside this block, so the checks below run with
    // writing restored.
    FailWritesAfter failing(0);
    ASSERT_TRUE(Press(panel, kInvitationAddId));
  }
  // List and store differ here by design: the box has Ann's line and the database has none. After
  // a failed removal, by contrast, the two must agree.
  EXPECT_EQ(ListLines(panel), Lines({"Ann - ann@example.test"}));
  EXPECT_EQ(StoredLines(frame->App()), Lines());
  EXPECT_TRUE(PumpUntil([frame] {
    return TextBytes(frame->StatusWindowText()->GetValue())
               .find(": Could not add database entry\r\n") != std::string::npos;
  }));
  // The report also names the entry, so the user can tell which one was not stored.
  EXPECT_NE(TextBytes(frame->StatusWindowText()->GetValue()).find(": Ann"), std::string::npos);
}

// A removal whose flush fails is told, and the list shows what the file holds afterwards.
TEST_F(InvitationPanelTest, AFailedRemovalIsToldAndTheListReadAgain) {
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) {
    OpenInviteList(app);
    // Two entries, so that a list read again after the removal can be told from one that was
    // merely emptied.
    StoreRecipient(app, "Ann", "ann@example.test");
    StoreRecipient(app, "Bob", "bob@example.test");
  });
  InvitationPanel* panel = frame->GetInvitationPanel();
  panel->Show(true);
  ASSERT_TRUE(SelectLine(panel, "Ann - ann@example.test"));
  {
    FaultySystem faults;
    // The flag is static, so it is set back by hand straight after the press. Only the flush of
    // this one removal fails; the deletion itself goes through.
    FaultySystem::failFsync = true;
    ASSERT_TRUE(Press(panel, kInvitationRemoveId));
    FaultySystem::failFsync = false;
  }
  // The first check compares the box with the database, the second fixes what both must hold: Ann
  // is gone even though the flush failed.
  EXPECT_EQ(ListLines(panel), StoredLines(frame->App()));
  EXPECT_EQ(ListLines(panel), Lines({"Bob - bob@example.test"}));
  EXPECT_TRUE(PumpUntil([frame] {
    return TextBytes(frame->StatusWindowText()->GetValue())
               .find(": Database entry removed but not saved\r\n") != std::string::npos;
  }));
}

TEST_F(InvitationPanelTest, AnAddressOfBlanksIsRefusedAndTheFieldsKeepTheirText) {
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) { OpenInviteList(app); });
  InvitationPanel* panel = frame->GetInvitationPanel();
  panel->Show(true);
  // Three blanks are not an empty field, so a plain test for emptiness would let them through; the
  // address has to be judged without its blanks.
  TypeEntry(panel, "Ann", "   ");
  wxTEST_DIALOG(Press(panel, kInvitationAddId),
                ExpectMessageBox("Could not add database entry.\n Invalid Recipient Email "
                                 "Address.\n  "));
  // The user can correct the entry and press Add again. The unchanged "   " also shows that the
  // field itself was not trimmed.
  EXPECT_EQ(panel->NicknameText()->GetValue(), "Ann");
  EXPECT_EQ(panel->AddressText()->GetValue(), "   ");
  EXPECT_EQ(ListLines(panel), Lines());
}

TEST_F(InvitationPanelTest, CloseAndTheCloseBoxHideThePanel) {
  MainFrame* frame = OpenScratchFrame();
  InvitationPanel* panel = frame->GetInvitationPanel();
  panel->Show(true);
  ASSERT_TRUE(Press(panel, kInvitationCloseId));
  EXPECT_FALSE(panel->IsShown());

  panel->Show(true);
  // Built by hand to stand for the window's close box. With SetCanVeto(true) the handler is free
  // to refuse the close and hide the panel; a close that cannot be vetoed would demand its
  // destruction.
  wxCloseEvent close(wxEVT_CLOSE_WINDOW, panel->GetId());
  close.SetEventObject(panel);
  close.SetCanVeto(true);
  panel->ProcessWindowEvent(close);
  EXPECT_FALSE(panel->IsShown());
  // The frame still hands out the same panel, so pointers to it stay valid after a close and it
  // can be shown again.
  EXPECT_EQ(frame->GetInvitationPanel(), panel) << "hidden, not destroyed";

  // A double click on a line does nothing.
  EXPECT_TRUE(SendCommand(panel->RecipientListBox(), kInvitationListId,
                          wxEVT_LISTBOX_DCLICK));
}

TEST_F(InvitationPanelTest, ShowingReadsTheListAgainOnceAnotherListIsOpen) {
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) {
    OpenInviteList(app);
    StoreRecipient(app, "old", "old@example.test");
  });
  InvitationPanel* panel = frame->GetInvitationPanel();
  // The panel has read the first list before the switch, so there is an old line that must
  // disappear later.
  EXPECT_EQ(ListLines(panel), Lines({"old - old@example.test"}));

  AppGlobals& app = frame->App();
  // The path is changed first because OpenDatabase() is given it on the next line. The old handle
  // is moved in and the handle for the new file takes its place.
  app.inviteDbPath = vqString(Scratch().File("moved_db.ihx").c_str());
  app.inviteDb = OpenDatabase(app, app.inviteDbPath, std::move(app.inviteDb), 0);
  ASSERT_TRUE(app.inviteDb);
  // Goes straight into the new database without telling the panel, so only a fresh read on showing
  // can bring this line up.
  StoreRecipient(app, "new", "new@example.test");
  panel->Show(true);
  // Exactly one line: the new list replaces the old one and is not added to it.
  EXPECT_EQ(ListLines(panel), Lines({"new - new@example.test"}));
}

}  // namespace
