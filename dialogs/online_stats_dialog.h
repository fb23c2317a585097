// The session statistics dialog: what the program is doing now, as plain text (dialogs/
// stats_text.h builds it). Made hidden with the main frame; the chat panel's Stats button calls
// RefreshStatistics and then ShowModal.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <cstdint>

class AppGlobals;
class DialogHost;
class wxButton;
class wxCloseEvent;
class wxStaticBox;
class wxTextCtrl;

// The toolkit refuses ids from 32767 up, so the dialog's ids are 14000-14002.
inline constexpr int kOnlineStatsDialogId = 14000;
inline constexpr int kOnlineStatsCloseId = 14001;
inline constexpr int kOnlineStatsRefreshId = 14002;
// How often a chatroom statistics wait looks for the server's answer.
inline constexpr int kRoomStatsPollMs = 250;

class OnlineStatsDialog : public wxDialog {
 public:
  OnlineStatsDialog(wxWindow* parent, AppGlobals& app);
  ~OnlineStatsDialog() override;

  // Rebuilds the text. In a chatroom session it asks the server for its statistics and returns at
  // once: a timer of the dialog appends the answer (or nothing, after the session time-out) and
  // then the transfer lines. GUI thread.
  void RefreshStatistics();

  // True while a chatroom answer is awaited by this dialog's timer.
  bool IsWaitingForRoom() const { return roomTimer_.IsRunning(); }

  wxTextCtrl* Text() const { return text_; }
  wxButton* CloseButton() const { return closeButton_; }
  wxButton* RefreshButton() const { return refreshButton_; }

 private:
  friend OnlineStatsDialog* CreateOnlineStatsDialog(wxWindow* parent, DialogHost& host);

  void OnRefresh(wxCommandEvent& event);
  void OnClose(wxCommandEvent& event);
  void OnCloseWindow(wxCloseEvent& event);
  void OnRoomTimer(wxTimerEvent& event);
  // Clears the pending request, stops the wait and ends the modal run (or hides).
  void CloseDialog();
  // The transfer lines of a fresh snapshot, appended to the text.
  void AppendTransferPart();

  AppGlobals& app_;
  wxStaticBox* staticBox_ = nullptr;
  wxTextCtrl* text_ = nullptr;
  wxButton* closeButton_ = nullptr;
  wxButton* refreshButton_ = nullptr;
  wxTimer roomTimer_;
  int64_t roomWaitStartMs_ = 0;

  wxDECLARE_EVENT_TABLE();
};

// Makes the dialog, hidden, with its controls, on `host`'s state. REQUIRES: GUI thread.
OnlineStatsDialog* CreateOnlineStatsDialog(wxWindow* parent, DialogHost& host);
