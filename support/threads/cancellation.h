// Cooperative cancellation, as seen from the code a worker thread runs.
//
// A vqThread worker is never suspended or killed. Cancelling it raises its cancel request and makes
// its wake-up descriptor readable; every blocking call the worker makes (condition waits, sleeps and
// the socket waits, which poll the wake-up descriptor beside their socket) then returns a failure
// at once, and the worker unwinds.
#pragma once

// The wake-up descriptor of the calling worker thread: an eventfd that becomes readable (and stays
// readable) once the thread is cancelled. -1 when the caller is not a vqThread worker (the GUI
// thread, a test's main thread), whose waits then have no second descriptor to poll.
// Any thread may call it; the descriptor belongs to the thread's control block: do not close it.
int CurrentThreadWakeFd();

// True once the calling worker thread has been asked to cancel; always false on a thread that is
// not a vqThread worker.
bool CurrentThreadCancelRequested();
