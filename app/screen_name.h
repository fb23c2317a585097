// The own screen name's length rule.
#pragma once

#include "support/text/vq_string.h"

// Cuts `name` to at most kMaxScreenNameLength bytes (app_globals.h). A cut never splits a UTF-8
// character: the peer would show the half as garbage. A text that is not UTF-8 is cut at the
// limit. Any thread (the caller's own text).
void CutScreenName(vqString& name);
