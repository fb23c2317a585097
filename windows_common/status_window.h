// StatusWindow: a top-level window of its own listing, one line each, every step the program
// reports. The main frame makes it once, hidden, and keeps it until the program closes; its close
// box only hides it.
//
// Thread safety: GUI thread only (the frame's output methods carry lines to the GUI thread).
#pragma once

#include <wx/frame.h>

class wxCloseEvent;
class wxFont;
class wxTextCtrl;

// A fixed id of its own (the toolkit takes ids below 32767 only).
inline constexpr int kStatusWindowId = 1110;

class StatusWindow : public wxFrame {
 public:
  // The frame part with these window arguments and the name "frame", with the program's icon.
  StatusWindow(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
               const wxSize& size, long style);

  // The read-only text that holds the lines; null until CreateStatusWindow made it.
  wxTextCtrl* Text() const { return text_; }

 private:
  friend StatusWindow* CreateStatusWindow(wxWindow* parent, const wxFont& font);

  wxTextCtrl* text_ = nullptr;
};

// Makes the status window, hidden, with its text in `font`. The main frame passes no parent.
StatusWindow* CreateStatusWindow(wxWindow* parent, const wxFont& font);

// The close handler of the windows that only hide on close (the status window, the Connect panel,
// the chatroom Connect dialog): a close that may be refused hides `window`; a forced close
// destroys it (a hidden top-level window would keep the program alive).
void HideWindowOnClose(wxTopLevelWindow* window, wxCloseEvent& event);
