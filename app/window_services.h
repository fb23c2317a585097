// WindowServices: what the application core and the sessions ask of the windows, as one abstract
// class. The main window implements it; tests use a recording double.
//
// AppGlobals::windows points to the implementation and is null until the main window exists (and
// again after it closed): callers load it once, check it, and carry on without it (reports still
// reach the log).
//
// Thread rules for implementations:
// - 1-8 may be called from any thread and never wait for the GUI thread: on the GUI thread they
//   act at once, elsewhere they pass a copy of their arguments on, in call order.
// - 1-4 return 1 (done or queued); 0 only once the windows are shutting down.
// - The lockStream flags are passed on as the callers give them; implementations go by the calling
//   thread, not by the flag.
// - 9-12 stop a service: with ask 1 (GUI thread only) they first put their question to the user;
//   with ask 0 they may be called from any thread but the one being stopped and have finished
//   the stop when they return. They return 1 (stopped, or nothing to stop) or 0 (refused by the
//   user, or a stop that failed without force). Workers below the windows call the stop cores of
//   the sessions directly, not these.
#pragma once

#include "app/rgb.h"

class AppGlobals;

class WindowServices {
 public:
  virtual ~WindowServices() = default;

  // 1. Appends `text` as a status-window line; with newlineFirst 0 it continues the last line
  //    (the partner's keystroke echo).
  virtual int AppendStatusWindowLine(const char* text, int lockStream, int newlineFirst) = 0;
  // 2. Shows `text` in field 0 of the status bar.
  virtual int WriteStatusBar(const char* text, int lockStream) = 0;
  // 3. busy 1 starts a level of the busy gauge, 0 ends one (never below none).
  virtual int SetBusyIndicator(int busy, int lockStream) = 0;
  // 4. The connection light: green for a non-zero state, red for 0.
  virtual int SetConnectionIndicator(int state, int lockStream) = 0;
  // 5. Appends one finished conversation line in `textColour` on the background colour.
  virtual void AppendConversation(const char* text, Rgb textColour) = 0;
  // 6. True while the main frame is minimised.
  virtual bool IsMinimised() = 0;
  // 7. Appends `text` and a line end to the event window (the progress of a long network step).
  virtual void AppendEventText(const char* text) = 0;
  // 8. Shows `text` in a "Program Message" box.
  virtual void ShowMessage(const char* text) = 0;

  // 9-12. The stops of the file transfer, the chat server, the live session's receive thread and
  // the mail thread (see the thread rules above).
  virtual int StopFileTransfer(int force, int ask, int reportFlag) = 0;
  virtual int StopSppcServer(int force, int ask) = 0;
  virtual int StopSppcTk(int force, int ask) = 0;
  virtual int StopSendmail(int force, int ask) = 0;
};

// Shows `text` through the windows' ShowMessage, or through vqMessageBox::Show while there are no
// windows. Any thread.
void ShowProgramMessage(AppGlobals& app, const char* text);
