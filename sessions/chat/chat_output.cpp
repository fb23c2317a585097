/*
 * Writes text to the app's conversation stream, and hands light states and event lines to the
 * window services. The services pointer is fetched anew on each call, and a null one drops the
 * light change or event line.
 */
#include "sessions/chat/chat_output.h"

#include "app/app_globals.h"
#include "app/window_services.h"

void SayLine(AppGlobals& app, const vqString& text) {
  app.conversation << StreamClear << text << StreamFlush;
}

void SayLine(AppGlobals& app, const char* text) {
  app.conversation << StreamClear << text << StreamFlush;
}

void ShowConnectionLight(AppGlobals& app, int state, int lockStream) {
  WindowServices* windows = app.Windows();
  if (windows != nullptr) windows->SetConnectionIndicator(state, lockStream);
}

void ShowEventText(AppGlobals& app, const vqString& text) { ShowEventText(app, text.c_str()); }

void ShowEventText(AppGlobals& app, const char* text) {
  WindowServices* windows = app.Windows();
  if (windows != nullptr) windows->AppendEventText(text);
}
