// DialogHost: what the dialogs need of the main frame, as one abstract class. The frame makes
// each dialog with itself as the host and outlives every dialog it makes; tests drive the dialogs
// through the frame.
//
// REQUIRES: GUI thread.
#pragma once

class AppGlobals;
class EventWindow;
class GuiDispatcher;
class StatusWindow;
class wxString;

class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // The program's state.
  virtual AppGlobals& App() = 0;
  // The dispatcher that brings worker output to the GUI thread.
  virtual GuiDispatcher& Dispatcher() = 0;
  // The window that shows the progress of a long network step; null until it is made.
  virtual EventWindow* GetEventWindow() const = 0;
  // The status window; null until it is made and after it went.
  virtual StatusWindow* GetStatusWindow() const = 0;
  // The connection light: green for a non-zero state, red for 0.
  virtual int SetConnectionIndicator(int state, int lockStream) = 0;
  // Shows `text` in field 0 of the status bar.
  virtual int WriteStatusBar(const wxString& text, int lockStream) = 0;
};
