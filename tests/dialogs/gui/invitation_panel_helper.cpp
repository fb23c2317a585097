/*
 * Sets up and reads the invitation list, and drives the panel's controls as a user would. Tests
 * call OpenInviteList() first, since the storing and reading functions work on app.inviteDb.
 * StoredLines() builds its lines from the database and ListLines() from the list box, so comparing
 * the two shows whether panel and store agree.
 */
#include "invitation_panel_helper.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "app/app_globals.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/lists/open_database.h"
#include "dialogs/invitation_panel.h"
#include "dialogs/recipient_list.h"
#include "windows_common/toolkit_text.h"

void OpenInviteList(AppGlobals& app) {
  // The current handle is moved in, and whatever comes back replaces it.
  app.inviteDb = OpenDatabase(app, app.inviteDbPath, std::move(app.inviteDb), 0);
  ASSERT_TRUE(app.inviteDb) << app.inviteDbPath.c_str();
}

void StoreRecipient(AppGlobals& app, const char* nickname, const char* address) {
  RecipientRecord record(app.inviteDb.get());
  record.Set(nickname, address);
  EXPECT_EQ(SaveListEntry(record), 1) << nickname;
}

std::vector<std::string> StoredLines(AppGlobals& app) {
  RecipientList list;
  list.Fill(app.inviteDb.get());
  std::vector<std::string> lines;
  for (const RecipientEntry& entry : list.Entries()) {
    lines.push_back(RecipientList::Line(entry).c_str());
  }
  return lines;
}

std::vector<std::string> ListLines(InvitationPanel* panel) {
  std::vector<std::string> lines;
  wxListBox* list = panel->RecipientListBox();
  for (unsigned i = 0; i < list->GetCount(); ++i) lines.push_back(TextBytes(list->GetString(i)));
  return lines;
}

void TypeEntry(InvitationPanel* panel, const char* nickname, const char* address) {
  panel->NicknameText()->SetValue(ToolkitText(nickname));
  panel->AddressText()->SetValue(ToolkitText(address));
}

bool SelectLine(InvitationPanel* panel, const std::string& line) {
  // The `true` makes the match case-sensitive, so "anne" does not select "Anne".
  const int index = panel->RecipientListBox()->FindString(ToolkitText(line.c_str()), true);
  if (index == wxNOT_FOUND) return false;
  panel->RecipientListBox()->SetSelection(index);
  return true;
}

bool Press(InvitationPanel* panel, int id) {
  wxWindow* button = panel->FindWindow(id);
  if (button == nullptr) return false;
  // The event is handled before this returns, so callers can check results at once.
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  return button->ProcessWindowEvent(click);
}
