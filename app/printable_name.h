// PrintableName: a name a peer chose (user name, screen name, address, file name), made safe to
// show and to log. Every such name goes through it before it reaches a report, the log, the
// conversation, the status bar or the statistics: a name holding "\r\n" could otherwise forge
// lines of the log, and one bad byte turn the whole line it is shown in into another encoding.
#pragma once

#include "support/text/vq_string.h"

// The name's shown form (support/text/shown_text.h, one-line names): every control character
// (below 0x20, 0x7F, and U+0080-U+009F), every character that changes the text's direction or
// shows nothing, and the line and paragraph separators are '?', every byte that is not part of
// valid UTF-8 is U+FFFD, the rest of valid UTF-8 stays as it is. Any thread.
vqString PrintableName(const vqString& name);
// The same for a zero-terminated text (null gives the empty text).
vqString PrintableName(const char* name);
