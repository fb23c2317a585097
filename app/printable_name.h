// PrintableName: a name a peer chose (user name, screen name, address, file name), made safe to
// show and to log. Every such name goes through it before it reaches a report, the log, the
// conversation or the status bar: a name holding "\r\n" could otherwise forge lines of the log.
#pragma once

#include "support/text/vq_string.h"

// A copy of `name` in which every control byte (below 0x20, and 0x7F) is '?'. Other bytes,
// UTF-8 sequences included, stay as they are. Any thread.
vqString PrintableName(const vqString& name);
// The same for a zero-terminated text (null gives the empty text).
vqString PrintableName(const char* name);
