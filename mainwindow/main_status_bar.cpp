/*
 * Shows the program's activity in the status bar from one timer: each tick writes the clock and
 * advances the gauge. The busy calls and SetConnectionState pass through rules_, which holds the
 * state and whose answers decide whether a control is updated. The gauge and the light are child
 * windows rather than field text, so OnSize has to place them over their fields when the bar
 * changes size.
 */
#include "mainwindow/main_status_bar.h"

#include <wx/dcmemory.h>
#include <wx/gauge.h>
#include <wx/generic/statbmpg.h>

#include <ctime>

#include "mainwindow/main_frame.h"
#include "windows_common/gauge_look.h"
#include "windows_common/status_window.h"

// The fixed fields take 282 pixels together (150 + 32 + 100), so the text field is the one that
// shrinks when the bar narrows.
const int MainStatusBar::kFieldWidths[kFieldCount] = {-1, 150, 32, 100};

namespace {

constexpr int kGaugeWidth = 150;
constexpr int kGaugeHeight = 8;
constexpr int kTickMs = 1000;
constexpr int kMinHeight = 15;
// The gauge keeps this many pixels free on each side of its field.
constexpr int kGaugeInset = 2;

}  // namespace

MainStatusBar::MainStatusBar(MainFrame* frame)
    : wxStatusBar(frame, wxID_ANY, wxSTB_SIZEGRIP), frame_(frame), timer_(this, wxID_ANY) {
  SetFieldsCount(kFieldCount, kFieldWidths);

  const long gaugeStyle = wxGA_HORIZONTAL | static_cast<long>(wxNO_BORDER);
  gauge_ = new wxGauge(this, wxID_ANY, BusyRules::kLastPosition, wxDefaultPosition,
                       wxSize(kGaugeWidth, kGaugeHeight), gaugeStyle, wxDefaultValidator, "gauge");
  ApplyGaugeLook(gauge_);

  // A GTK button does not fit a 32-pixel field with its padding; the light is a plain bitmap
  // window of the light's own size that takes left clicks.
  light_ = new wxGenericStaticBitmap(this, wxID_ANY, MakeLight(1), wxDefaultPosition,
                                     wxSize(kLightWidth, kLightHeight), 0, "button");
  light_->Bind(wxEVT_LEFT_UP, &MainStatusBar::OnLightClicked, this);

  // Bound only after the gauge and the light exist, because OnSize uses both.
  Bind(wxEVT_SIZE, &MainStatusBar::OnSize, this);
  Bind(wxEVT_TIMER, &MainStatusBar::OnTimer, this);
  timer_.Start(kTickMs, wxTIMER_CONTINUOUS);
  SetMinHeight(kMinHeight);
  // Shows the time at once; the timer's first event comes a second later.
  Tick();
}

MainStatusBar::~MainStatusBar() { StopClock(); }

wxWindow* MainStatusBar::Light() const { return light_; }

void MainStatusBar::StopClock() {
  if (timer_.IsRunning()) timer_.Stop();
}

void MainStatusBar::BeginBusy() { rules_.Begin(); }

void MainStatusBar::EndBusy() {
  if (rules_.End()) ResetBusy();
}

// Leaves the busy count alone and only shows the position that rules_ already holds.
void MainStatusBar::ResetBusy() { ShowGaugePosition(); }

void MainStatusBar::StepBusy() {
  if (rules_.Step()) ShowGaugePosition();
}

void MainStatusBar::ShowGaugePosition() {
  if (gauge_ != nullptr) gauge_->SetValue(rules_.Position());
}

void MainStatusBar::SetConnectionState(int state) {
  if (!rules_.SetLightState(state)) return;
  light_->SetBitmap(MakeLight(BusyRules::LightOn(state) ? 1 : 0));
  light_->Refresh(true);
}

wxBitmap MainStatusBar::MakeLight(int on) {
  wxBitmap light(kLightWidth, kLightHeight, -1);
  wxMemoryDC dc;
  dc.SelectObject(light);
  dc.SetBrush(on != 0 ? *wxGREEN_BRUSH : *wxRED_BRUSH);
  dc.SetBackground(*wxLIGHT_GREY_BRUSH);
  dc.Clear();
  // Covers the whole bitmap with the outline inside it: 10 x 9 leaves 8 x 7 pixels of colour
  // within a border in the default pen.
  dc.DrawRectangle(0, 0, kLightWidth, kLightHeight);
  // Deselecting makes the memory DC let go of the bitmap before it is returned for use elsewhere.
  dc.SelectObject(wxNullBitmap);
  return light;
}

wxString MainStatusBar::ClockText(const wxDateTime& time) {
  return time.Format("%X", wxDateTime::Local);
}

void MainStatusBar::OnTimer(wxTimerEvent& /*event*/) { Tick(); }

void MainStatusBar::Tick() {
  const time_t now = std::time(nullptr);
  SetStatusText(ClockText(wxDateTime(now)), 3);
  StepBusy();
}

void MainStatusBar::OnSize(wxSizeEvent& event) {
  if (gauge_ == nullptr) return;
  SetFieldsCount(kFieldCount, kFieldWidths);

  wxRect field;
  if (GetFieldRect(1, field)) {
    gauge_->SetSize(field.x + kGaugeInset, field.y + kGaugeInset, field.width - 2 * kGaugeInset,
                    field.height - 2 * kGaugeInset, wxSIZE_AUTO);
  }
  if (GetFieldRect(2, field)) {
    const wxSize light = light_->GetSize();
    // Centres the light: in a field 32 wide, a light 10 wide starts 11 pixels in.
    light_->Move(field.x + (field.width - light.x) / 2, field.y + (field.height - light.y) / 2);
  }
  // Lets the base class handle the resize as well.
  event.Skip();
}

void MainStatusBar::OnLightClicked(wxMouseEvent& event) {
  event.Skip();
  StatusWindow* window = frame_->GetStatusWindow();
  if (window == nullptr) return;
  // Hidden or behind other windows: either way it comes to the front.
  window->Hide();
  window->Show();
  window->Raise();
}
