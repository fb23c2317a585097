// The wake-up descriptor of a worker thread: an eventfd that cancelling makes readable for good.
//
// Blocking calls of a worker poll it beside what they wait for (a socket, a timer), so that a
// cancelled worker returns from any wait at once while its socket stays usable.
//
// Thread safety: any thread may call any function. REQUIRES: the descriptor is closed only when no
// thread is inside a call on it.
#pragma once

#include <cstdint>

// Opens a new wake-up descriptor, close-on-exec and non-blocking, not yet signalled. Returns it, or
// -1 when the system refuses (descriptor limit).
int OpenWakeEvent();

// Makes the descriptor readable. It stays readable: nothing ever reads it empty. No failure visible
// to the caller (a counter already at its limit is as readable as before).
void SignalWakeEvent(int fd);

// Reads the count back to zero, so that the descriptor is readable again only after the next
// signal: a notice given again and again (the chat server's "a caller run has ended"), never a
// worker's wake-up descriptor, which stays readable for good.
void DrainWakeEvent(int fd);

// Closes the descriptor (once; a failed close is not retried). -1 is ignored.
void CloseWakeEvent(int fd);

// Sleeps until `fd` is readable or `timeoutMs` milliseconds have passed (0: just look; negative:
// no time limit). Returns true when `fd` is readable, false when the time ran out. With `fd` -1 it
// is a plain sleep (false when it ends; a negative time-out with -1 returns false at once).
// Interrupted waits are resumed for the time that is left.
bool WaitForWakeEvent(int fd, int64_t timeoutMs);
