// Start-up's notices: what start-up found stored and could not use, and replaced or left unused (a
// port outside its range, a folder that is not absolute, a credential file that is not the user's
// alone). Start-up runs before the log is open and before the windows exist, so each notice is
// kept, stamped when it arises, then written once to the log (LogStartupNotices, once the log is
// open, or at once by ReportOrKeepForStatusWindow) and once to the status window
// (ShowStartupNotices, once the windows exist). Nothing is ever replaced silently.
//
// Thread safety: start-up and the GUI thread, while no worker runs.
#pragma once

class AppGlobals;

// Keeps text1, and text2 when set, as the lines of one notice (each a plain report line, stamped
// now).
void AddStartupNotice(AppGlobals& app, const char* text1, const char* text2 = nullptr);

// Reports text1 and text2 (the log, and the status window when it exists). Before the windows
// exist (start-up), they are also kept as a start-up notice, which the status window shows once
// it opens: a notice that arises after LogStartupNotices reaches each place once.
void ReportOrKeepForStatusWindow(AppGlobals& app, int lockFlag, const char* text1,
                                 const char* text2 = nullptr);

// Writes every kept notice to the log (nothing while logging is off).
void LogStartupNotices(AppGlobals& app);

// Writes every kept notice to the status window (nothing without windows), then forgets them.
void ShowStartupNotices(AppGlobals& app);
