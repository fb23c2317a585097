// vqMessageBox: the one way every user-facing error is shown. Show composes the text and hands it
// to the installed handler: the GUI installs one that shows a modal box captioned
// kMessageBoxCaption on the GUI thread (posting it there when called from another thread);
// without a GUI the default handler writes the text to the standard error stream, and tests
// install a recorder. The support library itself never links the GUI toolkit.
#pragma once

// The caption of every message box.
inline constexpr const char* kMessageBoxCaption = "Program Message";

// Receives the composed text (never null). Called on the thread that called Show; it must not
// keep the pointer after it returns.
using vqMessageHandler = void (*)(const char* text);

class vqMessageBox {
 public:
  // Shows `message` followed by `text1` and `text2`, each only when given (null counts as empty).
  // Returns when the handler returns (for the GUI handler on the GUI thread: when the user closes
  // the box). A part that cannot be added when memory runs out is left out. Any thread.
  static void Show(const char* message, const char* text1, const char* text2);

  // Installs `handler` (null restores the default) and returns the handler it replaces.
  // Any thread; a Show already running completes with the handler it started with.
  static vqMessageHandler SetHandler(vqMessageHandler handler);
};
