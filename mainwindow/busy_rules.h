// BusyRules: the plain state behind the status bar's busy gauge and connection light.
//
// Busy levels nest: every Begin counts one level, every End takes one away (never below none),
// and the gauge steps while at least one level is open. An End with no level open stops and
// resets the gauge. The light is red for state 0 and green for any other state; setting the state
// already shown changes nothing.
//
// Thread safety: none; the status bar uses it on the GUI thread only.
#pragma once

class BusyRules {
 public:
  // The gauge's positions run 0..kLastPosition, then start again at 0.
  static constexpr int kLastPosition = 11;

  // Opens one busy level; the gauge steps from the next tick on.
  void Begin();
  // Closes one level (none when none is open). Returns true when no level is left open: the
  // gauge stops and its position is back at 0.
  bool End();
  // One tick: advances the position while busy, wrapping after kLastPosition. Returns true when
  // the position changed.
  bool Step();

  // Stores `state` as the light's state. Returns true when the light must be drawn again (the
  // state differs from the one shown).
  bool SetLightState(int state);
  static bool LightOn(int state) { return state != 0; }

  bool Busy() const { return busy_; }
  int Count() const { return count_; }
  int Position() const { return position_; }
  int LightState() const { return lightState_; }

 private:
  bool busy_ = false;
  int count_ = 0;
  int position_ = 0;
  int lightState_ = 1;  // green until a session says otherwise
};
