// MainStatusBar: the main frame's status bar. Field 0 holds the status text, field 1 a busy gauge
// that steps once a second while a network step or a transfer runs, field 2 the connection light
// (green or red; a click brings the status window to the front) and field 3 a clock.
//
// The busy and light calls come from the frame's output methods, which carry every caller's
// request to the GUI thread first.
//
// Thread safety: GUI thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/datetime.h>
#include <wx/statusbr.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "mainwindow/busy_rules.h"

class MainFrame;
class wxGauge;
class wxGenericStaticBitmap;
class wxMouseEvent;
class wxSizeEvent;
class wxTimerEvent;

class MainStatusBar : public wxStatusBar {
 public:
  // The field widths; a negative width takes what the others leave.
  static constexpr int kFieldCount = 4;
  static const int kFieldWidths[kFieldCount];
  static constexpr int kLightWidth = 10;
  static constexpr int kLightHeight = 9;

  // Builds the bar on `frame` with the gauge, a green light and the clock running.
  explicit MainStatusBar(MainFrame* frame);
  ~MainStatusBar() override;

  // One busy level more; the gauge steps while any level is open.
  void BeginBusy();
  // One busy level less; the last one stops the gauge at 0. An end without a begin also stops it.
  void EndBusy();
  void ResetBusy();
  // The tick's gauge step (nothing while not busy).
  void StepBusy();
  // Green for a non-zero state, red for 0; the state already shown changes nothing.
  void SetConnectionState(int state);
  // Stops the clock (the frame's close; the destructor does it too).
  void StopClock();

  // The 10 x 9 light, green when `on`, red otherwise.
  static wxBitmap MakeLight(int on);
  // `time` as the user's locale writes a time of day, in local time.
  static wxString ClockText(const wxDateTime& time);

  const BusyRules& Rules() const { return rules_; }
  wxGauge* Gauge() const { return gauge_; }
  wxWindow* Light() const;

 private:
  void OnTimer(wxTimerEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLightClicked(wxMouseEvent& event);
  // The tick: the clock into field 3, then a gauge step.
  void Tick();
  void ShowGaugePosition();

  MainFrame* frame_;
  wxGauge* gauge_ = nullptr;
  wxGenericStaticBitmap* light_ = nullptr;
  wxTimer timer_;
  BusyRules rules_;
};
