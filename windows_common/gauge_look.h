// The look of the program's progress gauges (the status bar's busy gauge, the event window's).
#pragma once

class wxGauge;

// Gives `gauge` the blue track and green bar the gauges were drawn with, where the toolkit draws
// a gauge's colours as a track and a bar. Elsewhere the gauge keeps the desktop's own look: on
// GTK a background colour fills the whole control, so an idle gauge would look full (work at
// 100 %) and a busy one would show no steps. REQUIRES: GUI thread.
void ApplyGaugeLook(wxGauge* gauge);
