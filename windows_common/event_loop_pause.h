// Pausing on the GUI thread without freezing the window: while the pause lasts, the event loop
// keeps turning in short slices (drawing, timers, the output workers post), and input to the
// windows waits until the pause is over.
//
// The caller keeps its handler from being entered again meanwhile (the windows disabled, a
// close held back): the events handled during the pause may be any but user input.
#pragma once

#include <cstdint>

// How long one slice of the pause may sleep before the event loop turns again.
inline constexpr int64_t kEventLoopSliceMs = 10;

// Returns after `ms` milliseconds (at once for 0 or less), having handled the toolkit's pending
// events other than user input at least once and then again after every slice.
// REQUIRES: GUI thread.
void PauseTurningEventLoop(int64_t ms);
