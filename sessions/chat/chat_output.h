// Small output steps of the chat threads and senders: a conversation line, the connection light
// and the connect dialog's event window, each skipped quietly while there are no windows.
//
// Thread safety: any thread (the windows pass worker output on to the GUI thread).
#pragma once

#include "support/text/vq_string.h"

class AppGlobals;

// Shows `text` as one conversation line (composed on the calling thread, then flushed).
void SayLine(AppGlobals& app, const vqString& text);
void SayLine(AppGlobals& app, const char* text);

// The connection light: green for a non-zero state, red for 0.
void ShowConnectionLight(AppGlobals& app, int state, int lockStream);

// Appends `text` as a line of the connect dialog's event window.
void ShowEventText(AppGlobals& app, const vqString& text);
void ShowEventText(AppGlobals& app, const char* text);
