#include "app/app_globals.h"
#include "dialogs/invitation_panel.h"

void InvitationPanel::SendInvitation(AppGlobals&) {}
