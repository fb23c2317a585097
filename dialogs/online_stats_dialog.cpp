/*
 * Writes the session's statistics into a read-only text field, in up to three parts: the session,
 * the chatroom's answer and the transfers. In a chatroom the middle part comes later, so
 * RefreshStatistics raises roomStatsPending, queues a request and leaves the rest to a timer.
 * OnRoomTimer ends the wait once the flag is down or the time is up, then appends what is left.
 * The flag and roomStatsText live in AppGlobals, where the answer is handed over; closing the
 * dialog abandons the wait.
 */
#include "dialogs/online_stats_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "app/app_globals.h"
#include "dialogs/dialog_host.h"
#include "dialogs/dialog_layout.h"
#include "dialogs/stats_text.h"
#include "sessions/chat/chat_senders.h"
#include "support/platform/monotonic_clock.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr char kStatsTitle[] = "Quorin Online Stats";
constexpr int kStatsWidth = 400;
constexpr int kStatsHeight = 420;
constexpr int kStatsMargin = 8;
constexpr int kStatsInner = 4;

}  // namespace

wxBEGIN_EVENT_TABLE(OnlineStatsDialog, wxDialog) EVT_CLOSE(OnlineStatsDialog::OnCloseWindow)
    EVT_BUTTON(kOnlineStatsCloseId, OnlineStatsDialog::OnClose)
        EVT_BUTTON(kOnlineStatsRefreshId, OnlineStatsDialog::OnRefresh) wxEND_EVENT_TABLE()

            OnlineStatsDialog::OnlineStatsDialog(wxWindow* parent, AppGlobals& app)
    : wxDialog(parent, kOnlineStatsDialogId, kStatsTitle, wxPoint(0, 0),
               wxSize(kStatsWidth, kStatsHeight), kDialogStyle, kStatsTitle),
      app_(app),
      roomTimer_(this) {
  // Bound here and not in the event table, because the timer's id is generated when the timer is
  // constructed and the table needs ids known beforehand.
  Bind(wxEVT_TIMER, &OnlineStatsDialog::OnRoomTimer, this, roomTimer_.GetId());
}

OnlineStatsDialog::~OnlineStatsDialog() { roomTimer_.Stop(); }

OnlineStatsDialog* CreateOnlineStatsDialog(wxWindow* parent, DialogHost& host) {
  auto* dialog = new OnlineStatsDialog(parent, host.App());
  dialog->staticBox_ = new wxStaticBox(dialog, wxID_ANY, "Chat Session Statistics",
                                       wxDefaultPosition, wxDefaultSize, 0, "groupBox");
  auto* box = new wxStaticBoxSizer(dialog->staticBox_, wxVERTICAL);
  dialog->text_ = AtLeast(new wxTextCtrl(dialog->staticBox_, wxID_ANY, wxEmptyString,
                                         wxDefaultPosition, wxDefaultSize,
                                         wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator,
                                         "text"),
                          355, 300);
  dialog->closeButton_ = AtLeast(new wxButton(dialog, kOnlineStatsCloseId, "Close",
                                              wxDefaultPosition, wxDefaultSize, 0,
                                              wxDefaultValidator, "button"),
                                 50, 25);
  dialog->refreshButton_ = AtLeast(new wxButton(dialog, kOnlineStatsRefreshId, "Refresh",
                                                wxDefaultPosition, wxDefaultSize, 0,
                                                wxDefaultValidator, "button"),
                                   50, 25);

  box->Add(dialog->text_, 1, wxEXPAND | wxALL, kStatsInner);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(dialog->closeButton_, 0, wxRIGHT, 10);
  buttons->Add(dialog->refreshButton_, 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(box, 1, wxEXPAND | wxALL, kStatsMargin);
  top->Add(buttons, 0, wxLEFT | wxBOTTOM, kStatsMargin);
  dialog->SetSizer(top);
  FitAtLeast(dialog, kStatsWidth, kStatsHeight);
  dialog->Hide();
  return dialog;
}

void OnlineStatsDialog::RefreshStatistics() {
  // The factory makes the text field after the constructor has run, so there is a time when it is
  // null.
  if (text_ == nullptr) return;
  // Ends an earlier wait before the text is cleared; otherwise its next tick could append old
  // parts to the new text.
  roomTimer_.Stop();
  text_->Clear();
  const StatsSnapshot snapshot = TakeStatsSnapshot(app_);
  text_->AppendText(ToolkitText(SessionStatsText(snapshot)));
  if (snapshot.chatRoomMode) {
    // The flag and the emptied text must be in place before the request is queued. Set afterwards,
    // they could wipe out an answer that had already arrived.
    app_.roomStatsPending = 1;
    app_.SetShared(app_.roomStatsText, vqString());
    // The session's sender sends it; the answer comes to the receive thread.
    if (QueueStatsRequest(app_)) {
      // The timer looks for the answer without blocking the toolkit, and the modal run keeps
      // other windows from input meanwhile.
      roomWaitStartMs_ = MonotonicClockMs();
      roomTimer_.Start(kRoomStatsPollMs);
      return;
    }
  }
  // Reached outside a chatroom, or when the request could not be queued: no answer is awaited, so
  // the transfer lines follow at once.
  AppendTransferPart();
}

// Takes its own snapshot because, after a chatroom wait, the one from the start of the refresh may
// be as old as the session time-out.
void OnlineStatsDialog::AppendTransferPart() {
  const vqString part = TransferStatsText(TakeStatsSnapshot(app_));
  if (!part.IsEmpty()) text_->AppendText(ToolkitText(part));
}

void OnlineStatsDialog::OnRoomTimer(wxTimerEvent&) {
  // The time-out is in seconds; widening it before the multiplication keeps a large value from
  // overflowing. A setting of 30 gives 30000 ms.
  const int64_t limitMs = static_cast<int64_t>(app_.sessionTimeout.load()) * 1000;
  // Keeps waiting only while the flag is up and the limit is not reached. The limit is looked at
  // once per tick, so the wait can run over it by about one poll interval.
  if (app_.roomStatsPending != 0 && MonotonicClockMs() - roomWaitStartMs_ < limitMs) return;
  roomTimer_.Stop();
  // Also lowers the flag after a time-out, since OnRefresh ignores clicks while it is up.
  app_.roomStatsPending = 0;
  vqString answer = app_.CopyShared(app_.roomStatsText);
  if (!answer.IsEmpty()) {
    answer << "\n";
    text_->AppendText(ToolkitText(answer));
  }
  AppendTransferPart();
}

void OnlineStatsDialog::OnRefresh(wxCommandEvent&) {
  // A click during a wait is dropped, so a second request is not queued over the first.
  if (app_.roomStatsPending != 0) return;
  RefreshStatistics();
}

// Stopping the timer keeps a late answer from being appended after the dialog is closed. EndModal
// is valid only during a modal run, so a dialog shown modeless is hidden instead.
void OnlineStatsDialog::CloseDialog() {
  app_.roomStatsPending = 0;
  roomTimer_.Stop();
  if (IsModal())
    EndModal(wxID_CLOSE);
  else
    Hide();
}

void OnlineStatsDialog::OnClose(wxCommandEvent&) { CloseDialog(); }

void OnlineStatsDialog::OnCloseWindow(wxCloseEvent& event) {
  // A close that cannot be vetoed is final, so the dialog is destroyed. Any other close is vetoed
  // and only hides it, keeping the object and its controls for the next show.
  if (!event.CanVeto()) {
    roomTimer_.Stop();
    Destroy();
    return;
  }
  event.Veto();
  CloseDialog();
}
