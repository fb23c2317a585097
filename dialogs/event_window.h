// EventWindow: the progress monitor of the long network steps a dialog starts in a worker
// (connecting to a chat host or a chatroom, sending an invitation): a moving gauge, a read-only
// log of the step's lines and a Cancel button. The main frame makes it once, hidden, and keeps it.
//
// States: hidden and idle (after creation, after a Cancel while idle, after a successful step);
// shown and busy (while WaitForThread waits: Cancel and the close box only count requests, which
// the wait acts on); shown and idle (after a failed or cancelled step: the log stays readable
// until Cancel or the close box clears and hides it).
//
// While a wait runs every other window of the program is disabled, except this one and the
// status window: a second command cannot start work on, or delete, what the wait holds. A close
// of the program during a wait is for the frame to hold back: it asks the wait to end
// (RequestCancel) and closes once the waiting handler has returned (IsBusy tells).
//
// Thread safety: GUI thread only, except AppendTextLocked (any thread).
#pragma once

#include <wx/dialog.h>
#include <wx/font.h>

#include <functional>

#include "dialogs/worker_wait.h"

class AppGlobals;
class DialogHost;
class GuiDispatcher;
class wxButton;
class wxCloseEvent;
class wxGauge;
class wxStaticBox;
class wxTextCtrl;

// Window ids (the toolkit takes ids below 32767 only).
inline constexpr int kEventWindowId = 16110;
inline constexpr int kEventCancelId = 16111;

class EventWindow : public wxDialog {
 public:
  // The dialog window alone (no controls: CreateEventWindow builds them).
  EventWindow(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
              const wxSize& size, long style, const wxString& name);

  // Appends `text` and a line end to the log (nothing without a log). GUI thread.
  void AppendText(const wxString& text);
  // The same from any thread: on the GUI thread at once, elsewhere a copy of the text is posted to
  // the GUI thread through the main frame's dispatcher (dropped once the windows are closing, or
  // when the window has no dispatcher).
  void AppendTextLocked(const wxString& text);
  // Cancel requests := 0, not busy; gauge at 0 and log cleared (when both exist).
  void Reset();
  // While busy: one more cancel request (the wait acts on it). Otherwise Reset and hide.
  void RequestCancel();
  bool IsBusy() const { return busy_ != 0; }
  int CancelRequests() const { return cancelRequests_; }

  // Before a wait: Reset, the gauge range for a session time-out of `sessionTimeout` seconds, and
  // show the window.
  void PrepareWait(int sessionTimeout);
  // Waits for the run in `slot` (a slot of app.sessions) as WorkerWait::Run does, busy and with
  // every other window but the status window disabled; `texts` are the caller's. The window stays
  // shown; the caller writes its outcome. `handedOver` as WorkerWait's. REQUIRES: PrepareWait
  // ran; GUI thread.
  WaitResult WaitForThread(AppGlobals& app, vqThreadRecord*& slot, const WaitTexts& texts,
                           std::function<bool()> handedOver = nullptr);

  wxGauge* Gauge() const { return gauge_; }
  wxTextCtrl* Text() const { return text_; }
  wxButton* CancelButton() const { return cancelButton_; }
  // The gauge's range as the last PrepareWait computed it (0 keeps it at 0).
  int Range() const { return range_; }

 private:
  friend EventWindow* CreateEventWindow(wxWindow* parent, DialogHost& host);

  void OnCancel(wxCommandEvent& event);
  // The close box: as Cancel; the dialog is never closed by it.
  void OnCloseWindow(wxCloseEvent& event);

  wxStaticBox* staticBox_ = nullptr;
  wxGauge* gauge_ = nullptr;
  wxTextCtrl* text_ = nullptr;
  wxButton* cancelButton_ = nullptr;
  wxFont font_;
  int cancelRequests_ = 0;
  int busy_ = 0;
  int range_ = 0;
  DialogHost* host_ = nullptr;            // the main frame, which outlives this window
  GuiDispatcher* dispatcher_ = nullptr;  // the host's

  wxDECLARE_EVENT_TABLE();
};

// Makes the event window, hidden, with its controls, on `host`'s dispatcher. REQUIRES: GUI thread.
EventWindow* CreateEventWindow(wxWindow* parent, DialogHost& host);
