/*
 * Builds the progress window and runs a wait for a worker thread inside a GUI handler while the
 * window goes on taking events. A caller runs PrepareWait and then WaitForThread, which hands the
 * gauge, the log and the cancel counter to WorkerWait as hooks. The flag busy_ decides what Cancel
 * and the close box mean: during a wait they only raise cancelRequests_, which the wait reads
 * through its hook; otherwise they clear and hide the window. Lines from other threads reach the
 * log through the dispatcher.
 */
#include "dialogs/event_window.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <optional>
#include <string>

#include "app/app_globals.h"
#include "dialogs/dialog_host.h"
#include "dialogs/dialog_layout.h"
#include "support/platform/monotonic_clock.h"
#include "windows_common/gauge_look.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/status_window.h"
#include "windows_common/toolkit_text.h"

namespace {

constexpr char kEventTitle[] = "Quorin Event Window";
const wxPoint kPosition(50, 50);
constexpr int kEventWidth = 350;
constexpr int kEventHeight = 320;
// Holds only until the first PrepareWait, which sets a range worked out from the session time-out.
constexpr int kInitialRange = 1000;
constexpr int kFontPoints = 10;
constexpr int kEventMargin = 7;
constexpr int kEventInner = 4;

// One pass of the toolkit's events (also the posted calls and the worker lines).
void YieldToToolkit() {
  // Handlers run inside this call, so a Cancel click is handled here and cancelRequests_ may have
  // changed on return. Without an active loop only the pending events are processed.
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
    loop->YieldFor(wxEVT_CATEGORY_ALL);
  } else if (wxTheApp != nullptr) {
    wxTheApp->ProcessPendingEvents();
  }
}

}  // namespace

wxBEGIN_EVENT_TABLE(EventWindow, wxDialog)
  EVT_CLOSE(EventWindow::OnCloseWindow)
  EVT_BUTTON(kEventCancelId, EventWindow::OnCancel)
wxEND_EVENT_TABLE()

EventWindow::EventWindow(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& position, const wxSize& size, long style,
                         const wxString& name)
    : wxDialog(parent, id, title, position, size, style, name) {}

EventWindow* CreateEventWindow(wxWindow* parent, DialogHost& host) {
  auto* window = new EventWindow(parent, kEventWindowId, kEventTitle, kPosition,
                                 wxSize(kEventWidth, kEventHeight), kDialogStyle, kEventTitle);
  // WaitForThread uses host_ without a null check, so it has to be set before the window is handed
  // out.
  window->host_ = &host;
  window->dispatcher_ = &host.Dispatcher();

  // The gauge and the log are children of the static box, whose sizer lays them out; the Cancel
  // button belongs to the dialog itself.
  window->staticBox_ = new wxStaticBox(window, wxID_ANY, "Progress Monitor", wxDefaultPosition,
                                       wxDefaultSize, 0, "groupBox");
  auto* box = new wxStaticBoxSizer(window->staticBox_, wxVERTICAL);
  window->gauge_ = AtLeast(new wxGauge(window->staticBox_, wxID_ANY, kInitialRange,
                                       wxDefaultPosition, wxDefaultSize,
                                       wxGA_HORIZONTAL | static_cast<long>(wxNO_BORDER),
                                       wxDefaultValidator, "gauge"),
                           310, 44);
  ApplyGaugeLook(window->gauge_);
  window->text_ = AtLeast(new wxTextCtrl(window->staticBox_, wxID_ANY, wxEmptyString,
                                         wxDefaultPosition, wxDefaultSize,
                                         wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator,
                                         "text"),
                          310, 150);
  window->font_ = wxFont(wxFontInfo(kFontPoints).Family(wxFONTFAMILY_SWISS));
  window->text_->SetFont(window->font_);
  window->cancelButton_ = AtLeast(new wxButton(window, kEventCancelId, "Cancel",
                                               wxDefaultPosition, wxDefaultSize, 0,
                                               wxDefaultValidator, "button"),
                                  46, 25);

  box->Add(window->gauge_, 0, wxEXPAND | wxALL, kEventInner);
  // The proportion 1 here and on the box below gives extra height to the log when the window is
  // resized; the gauge and the button keep theirs.
  box->Add(window->text_, 1, wxEXPAND | wxALL, kEventInner);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(box, 1, wxEXPAND | wxALL, kEventMargin);
  top->Add(window->cancelButton_, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, kEventMargin);
  // The sizer must be set before FitAtLeast, which reads it back from the window.
  window->SetSizer(top);
  FitAtLeast(window, kEventWidth, kEventHeight);
  window->Move(kPosition);
  window->Hide();
  return window;
}

void EventWindow::AppendText(const wxString& text) {
  if (text_ == nullptr) return;
  text_->AppendText(text);
  text_->AppendText("\n");
}

// The text is turned into bytes on the calling thread and the posted call owns them, so the
// caller's wxString is not used later. The call holds a plain `this`: the window must still exist
// when it runs. Without a dispatcher a worker's line is dropped, since controls may be touched on
// the GUI thread only.
void EventWindow::AppendTextLocked(const wxString& text) {
  if (dispatcher_ == nullptr) {
    if (wxIsMainThread()) AppendText(text);
    return;
  }
  // On the GUI thread RunOrPost first shows what workers posted before, so lines keep their order.
  dispatcher_->RunOrPost([this, bytes = TextBytes(text)] {
    AppendText(ToolkitText(bytes.data(), bytes.size()));
  });
}

void EventWindow::Reset() {
  cancelRequests_ = 0;
  busy_ = 0;
  if (gauge_ != nullptr && text_ != nullptr) {
    gauge_->SetValue(0);
    text_->Clear();
  }
}

void EventWindow::RequestCancel() {
  // Reset here would zero both busy_ and the count, and the running wait would miss the request.
  // Example: a click during a wait takes cancelRequests_ from 0 to 1; a click after it clears the
  // log and hides the window.
  if (busy_ != 0) {
    ++cancelRequests_;
    return;
  }
  Reset();
  Show(false);
}

// WaitForThread does not clear the count itself. Without this Reset, a request left from a
// cancelled wait would still stand when the next one starts.
void EventWindow::PrepareWait(int sessionTimeout) {
  Reset();
  range_ = WaitRange(sessionTimeout);
  // A range of 0 would leave the bar's fraction undefined: the counter stays at 0 instead.
  if (gauge_ != nullptr) gauge_->SetRange(range_ > 0 ? range_ : 1);
  Show(true);
}

WaitResult EventWindow::WaitForThread(AppGlobals& app, vqThreadRecord*& slot,
                                      const WaitTexts& texts,
                                      std::function<bool()> handedOver) {
  WaitHooks hooks;
  hooks.yield = YieldToToolkit;
  hooks.sleep = [](int64_t ms) { wxMilliSleep(static_cast<unsigned long>(ms)); };
  hooks.clockMs = [] { return MonotonicClockMs(); };
  // Reads the member afresh at each call, so a click handled during a yield shows at the next
  // read.
  hooks.cancelRequests = [this] { return cancelRequests_; };
  hooks.setGauge = [this](int value) {
    if (gauge_ != nullptr) gauge_->SetValue(value);
  };
  hooks.appendText = [this](const char* line) { AppendText(ToolkitText(line)); };

  wxWindow* statusWindow = host_->GetStatusWindow();
  // Set before the wait first yields, so that an early Cancel is counted and does not hide the
  // window.
  busy_ = 1;
  WaitResult result;
  {
    // Nothing else can be started, closed or changed under the wait; Cancel stays usable. A box
    // a worker posts meanwhile opens once the wait is over.
    wxWindowDisabler others(this, statusWindow);
    // Optional because a window without a dispatcher has no boxes to hold. Being declared after
    // the disabler, the hold is released first, and the other windows are enabled after it.
    std::optional<GuiDispatcher::BoxHold> noBoxes;
    if (dispatcher_ != nullptr) noBoxes.emplace(*dispatcher_);
    result = WorkerWait(app, texts, std::move(hooks), std::move(handedOver)).Run(slot, range_);
  }
  // Only the flag is cleared: cancelRequests_ and the log stay as they are until the next Reset.
  busy_ = 0;
  return result;
}

void EventWindow::OnCancel(wxCommandEvent&) { RequestCancel(); }

// The event is neither skipped nor answered with Destroy, so the window lives on for the next
// step. Veto may be called only where CanVeto allows it.
void EventWindow::OnCloseWindow(wxCloseEvent& event) {
  RequestCancel();
  if (event.CanVeto()) event.Veto();
}
