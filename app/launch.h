// Opening a document with an external program: the desktop's default application for it, or a
// configured program (web browser, mail client, help viewer, file manager).
//
// No program is ever run through a shell, and the document always reaches it as one argument
// (blanks, quotes and shell characters in its name are only text). Launch never waits for the
// program: what the default application's opener reports comes later, through the window
// services' message box, from a background thread.
#pragma once

#include <vector>

#include "support/text/vq_string.h"

class AppGlobals;

// The opener of the desktop's default application for a document or address.
inline constexpr const char* kDocumentOpener = "xdg-open";

// Starts `application` on `document` and returns at once.
// - `application` equal to kDefaultApplicationText (in any case): the default opener with the
//   document as its only argument. A local document (not "scheme://..." and not "mailto:...")
//   that does not exist gives the "not found" box at once and starts nothing; an opener that is
//   not installed gives the "No association" box. The opener's exit status is awaited in the
//   background for at most app.waits.launchBoundMs: 2 gives the "not found" box, 3 or 4 "No
//   association", any other non-zero n "Error n"; still running then counts as success. Once
//   `app` is gone, a late outcome is shown to nobody.
// - Any other value: the program and arguments that SplitProgramWords makes of it, then the
//   document. A program that cannot be started gives the box "Cannot start " + the program;
//   its exit status is not examined.
// Every box reaches the user through ShowProgramMessage. Any thread (the GUI thread for the menu
// commands, the file server's thread for a received file); the child is reaped in the background.
void Launch(AppGlobals& app, const vqString& document, const vqString& application);

// Opens the received file `document` with the application the desktop gives for `contentType`,
// the type the file was checked as (sessions/transfer/launch_check.h), so that nothing types it
// again by its name or bytes. Returns at once. No application for the type gives the "No
// association" box (the document's name in its one-line shown form: a partner chose it), one that
// cannot be started "Cannot start " + its name + ": " + the desktop's reason (in that shown form
// too); both through ShowProgramMessage. Any thread.
void OpenAsContentType(AppGlobals& app, const vqString& document, const vqString& contentType);

// The words of a configured program value: split at blanks (spaces and tabs); double quotes group
// a word, blanks included, and are removed ("" alone is an empty word); nothing else is special.
// An unclosed quote runs to the end of the value. No words when memory runs out.
std::vector<vqString> SplitProgramWords(const char* value);
