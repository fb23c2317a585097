// Stopping the invitation mail thread of an AppGlobals, with its reports.
#pragma once

class AppGlobals;

// Stops the run of app.sessions->sendmailThread held in its slot (StopThreadRun: the record taken
// out under the small lock, the run cancelled and waited for, the record dropped). Reports, with
// the GUI thread's lock flag: "Stopping sendmail thread" when there is a run, then "Sendmail
// thread stopped"; for a run that would not stop "Error stopping sendmail thread" or "Error
// waiting for sendmail thread", and with `force` "Sendmail thread forced to stop".
// Returns 1 when the run was stopped or had ended, when there was nothing to stop (no report
// then), and with `force` whatever happened; 0 when the run would not stop and force is 0 (the run
// stays in its slot for a later stop). The question to the user is the windows' (their
// StopSendmail reports "Stopping sendmail thread" and asks, then calls this with `announce` 0, which
// leaves that first line out).
// Any thread but the mail thread's own run (which cannot stop itself).
int StopSendmailThread(AppGlobals& app, int force, int announce = 1);
