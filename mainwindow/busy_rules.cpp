/*
 * Begin and End keep a nesting count that decides whether Step moves the gauge; the light is
 * independent.
 */
#include "mainwindow/busy_rules.h"

void BusyRules::Begin() {
  busy_ = true;
  if (count_ >= 0) ++count_;
}

bool BusyRules::End() {
  if (count_ > 0) --count_;
  if (count_ != 0) return false;
  busy_ = false;
  position_ = 0;
  return true;
}

bool BusyRules::Step() {
  if (!busy_) return false;
  ++position_;
  // From 11 the increment gives 12, which wraps to 0.
  if (position_ > kLastPosition) position_ = 0;
  return true;
}

bool BusyRules::SetLightState(int state) {
  if (state == lightState_) return false;
  lightState_ = state;
  return true;
}
