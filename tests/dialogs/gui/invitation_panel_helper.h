// What the Invitation panel's window tests share: the stored list of a scratch frame, and the
// user's steps on the panel.
#pragma once

#include <string>
#include <vector>

class AppGlobals;
class InvitationPanel;

// Opens the invitation list at app.inviteDbPath (as start-up does). REQUIRES: GUI thread.
void OpenInviteList(AppGlobals& app);
// Stores one recipient in app.inviteDb.
void StoreRecipient(AppGlobals& app, const char* nickname, const char* address);
// The lines a panel filled from app.inviteDb now would show, in name order.
std::vector<std::string> StoredLines(AppGlobals& app);

// The list's lines as it shows them.
std::vector<std::string> ListLines(InvitationPanel* panel);
// Types into the nickname and address fields.
void TypeEntry(InvitationPanel* panel, const char* nickname, const char* address);
// Selects the line `line`; false when the list has none such.
bool SelectLine(InvitationPanel* panel, const std::string& line);
// Presses the panel's button `id` as a click does; false when no handler took it.
bool Press(InvitationPanel* panel, int id);
