// The own screen name's rules: its length, and what the configuration file can hold.
#pragma once

#include "support/text/vq_string.h"

// Cuts `name` to at most kMaxScreenNameLength bytes (app_globals.h). A cut never splits a UTF-8
// character: the peer would show the half as garbage. A text that is not UTF-8 is cut at the
// limit. Any thread (the caller's own text).
void CutScreenName(vqString& name);

// Why the configuration file cannot keep `name` as its "ScreenName" value, as the words the user
// is shown (each ends with "\n"); null when it can. The file's reader ends a value at a line
// break, drops one space at its start and every blank (space, tab, vertical tab, form feed) at its
// end, and cuts it at its first space when the comment character '#' follows that space: a name
// the file would give back otherwise is refused rather than stored as another. Any thread (a pure
// function).
const char* ScreenNameProblem(const vqString& name);
