// StartPreferenceCommit: what Accept (and Yes on closing) does with the preferences panel's
// values.
//
// First the checks (dialogs/preference_checks.h): a refusal is shown through vqMessageBox and
// nothing is applied. Then every setting whose value differs from AppGlobals is applied, in this
// order, and its key noted for the configuration file: screen name (kept to
// kMaxScreenNameLength bytes, the file gets the whole text), mail server and port, public address,
// mail account, Remember mail account (the credential file stored, or removed when the flag is off
// or the account empty), banner (its file rewritten once the profile folder is settled), return
// address, profile folder (below), the audio, uploads, launch and key-echo flags, chat port,
// session key, Remember key (its file stored or removed), logging flag (the log opened or closed at
// once), encryption mode. Texts that workers copy change through AppGlobals::SetShared. A running
// chat line is not restarted: the new values are there for whoever reads them next.
//
// A new profile folder is made (0700, with its missing parents) when it does not exist; then the
// folder tree below it, the file paths, the log (swapped under its lock, so reports of other
// threads land whole in the old or the new log), both stored lists and the warning banner (as
// this commit leaves it; its file is written after the move) move there. The old folder
// is left as it is. When the folder cannot be made the message "Cannot make new profile directory"
// is shown and the commit stops, the settings before it staying applied.
//
// The noted keys are written last, in the order applied, in one rewrite of the configuration file
// on a worker (ConfigRewriteWorker): one lock and one wait of at most AppWaits::configLockWaitMs
// for another instance that holds the file, while the GUI thread goes on (the caller keeps its
// window from taking input meanwhile). The credential files to store (the key file, the mail
// account's) are sealed and synced on that worker too, before the rewrite; their removals are
// done at once. The outcome comes back to the GUI thread (a credential file not stored is
// reported as a store reports it; see app/credential_files.h): keys that are
// not written (the wait ran out, the file cannot be written, a value the file cannot hold) leave
// their settings applied; once per commit the report "Cannot write configuration file " + path
// and one box tell the user which: "Cannot write to the " + path + " file!\n" + "These settings
// are in use but were not saved: " + the keys joined with ", " + "\n" (else the settings would
// silently go back at the next start). When the file could not be written at all (or a
// credential file not stored), those keys (the file's Remember key) stay in
// AppGlobals::unsavedSettings: the panel counts them as changed, and the next commit notes them
// again, changed or not, and stores the credential file again, so a save that failed can be made
// again once the disk lets it. Then the caller's `done` runs with 1 when every setting was
// applied, 0 when the profile folder could not be made.
//
// Thread safety: GUI thread (reports with lock flag 0).
#pragma once

#include <functional>

class AppGlobals;
class ConfigRewriteWorker;
class EnvironmentView;
struct PreferenceValues;

// Starts the commit of `values`; `environment` gives $HOME for "~" folders. Returns true once the
// settings are applied and the rewrite is under way on `rewriter` (`done` comes later, from the
// dispatcher's queue); false when a check refused (a message was shown) or `rewriter` is still busy
// with an earlier commit: then nothing is applied and `done` is never called.
// REQUIRES: `app` stays until `rewriter`'s outcome has come or `rewriter` has gone (the frame
// shuts the dispatcher down before it lets the state go).
bool StartPreferenceCommit(AppGlobals& app, const PreferenceValues& values,
                           const EnvironmentView& environment, ConfigRewriteWorker& rewriter,
                           std::function<void(int applied)> done);
// The same with the process's environment.
bool StartPreferenceCommit(AppGlobals& app, const PreferenceValues& values,
                           ConfigRewriteWorker& rewriter, std::function<void(int applied)> done);
