/*
 * Routes a program message by whether the windows exist at that moment.
 */
#include "app/window_services.h"

#include "app/app_globals.h"
#include "support/files/message_box.h"

void ShowProgramMessage(AppGlobals& app, const char* text) {
  // Held in a local because a second load could give null after the check.
  WindowServices* windows = app.Windows();
  if (windows != nullptr) {
    windows->ShowMessage(text);
  } else {
    vqMessageBox::Show(text, nullptr, nullptr);
  }
}
