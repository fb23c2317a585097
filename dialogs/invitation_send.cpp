// The Invitation panel's Send: the checks, the invitation's fields, the mail thread's start and
// the wait for it in the event window.
#include <wx/textctrl.h>

#include "app/app_globals.h"
#include "app/report.h"
#include "dialogs/dialog_host.h"
#include "dialogs/event_window.h"
#include "dialogs/invitation_panel.h"
#include "dialogs/invitation_rules.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/text/wipe_on_exit.h"
#include "windows_common/toolkit_text.h"

namespace {

InvitationSettingsCheck CheckSettings(const AppGlobals& app) {
  // The password is looked at only to see that one is set; its copy is wiped.
  vqString password = app.CopyShared(app.smtpPassword);
  const WipeOnExit wipePassword(&password);
  return CheckInvitationSettings(app.CopyShared(app.mailServer), app.CopyShared(app.returnAddress),
                                 app.CopyShared(app.smtpUserName), password);
}

}  // namespace

void InvitationPanel::SendInvitation(AppGlobals& app) {
  const InvitationSettingsCheck check = CheckSettings(app);
  if (check.refusal != nullptr) {
    Refuse(check.refusal);
    return;
  }
  app.smtpAuth = check.smtpAuth;

  const RecipientChoice choice =
      ChooseRecipient(FieldValue(addressText_), FieldValue(nicknameText_), SelectedEntry());
  if (choice.entryToAdd) {
    // A typed address joins the list (Add refuses one of blanks), and both fields are emptied.
    AddTypedEntry(choice.entryToAdd->nickname, choice.entryToAdd->address);
    nicknameText_->Clear();
    addressText_->Clear();
  }
  app.SetShared(app.inviteRecipient, choice.recipient);
  if (choice.recipient.IsEmpty()) {
    Refuse(kInvalidRecipientText);
    Report(app, kGuiLock, "Could not send email invitation", "Invalid message recipient");
    return;
  }

  vqString subject("Quorin Invitation from ");
  subject << app.CopyShared(app.screenName);
  app.SetShared(app.inviteSubject, subject);
  app.SetShared(app.inviteBody, InvitationBody(FieldValue(messageText_)));

  // The run is started only where its progress can be watched: a frame with its event window.
  SessionObjects* sessions = app.sessions.get();
  EventWindow* events = host_->GetEventWindow();
  // An earlier run that has ended is dropped first; one that still runs refuses the start.
  const int32_t started =
      sessions != nullptr && events != nullptr
          ? StartThreadRun(*sessions, sessions->sendmailThread, sessions->sendmailThreadRecord)
          : kThreadCreateError;
  if (started != kThreadNoError) {
    Refuse(kSendmailStartText);
    Report(app, kGuiLock, "Could not send email invitation", "Error starting sendmail thread");
    return;
  }
  Show(false);
  WatchMailRun(app, *events);
}

void InvitationPanel::WatchMailRun(AppGlobals& app, EventWindow& events) {
  events.PrepareWait(app.sessionTimeout.load());
  vqString connecting("Connecting to mail server ");
  connecting << app.CopyShared(app.mailServer);
  events.AppendText(ToolkitText(connecting));
  Report(app, kGuiLock, connecting.c_str());

  // Every outcome takes the record out of the slot; a cancel has written its own texts.
  const WaitResult result =
      events.WaitForThread(app, app.sessions->sendmailThreadRecord, kInvitationWaitTexts);
  if (result.end == WaitEnd::kCancelled) return;
  if (result.exitValue < 0) {
    // The mail thread has shown why; the window stays with its lines.
    events.AppendText(ToolkitText(kInvitationWaitTexts.notDone));
    Report(app, kGuiLock, kInvitationWaitTexts.notDone);
    return;
  }
  // Sent: the window, no longer busy, is cleared and hidden.
  events.RequestCancel();
}
