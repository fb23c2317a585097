// WorkerWait: how a dialog waits on the GUI thread for the worker it started (connecting to a chat
// host or a chatroom, sending an invitation) while the GUI stays usable, and how it stops the
// worker when the user cancels.
//
// Every pass yields to the toolkit (so Cancel, the close box and the worker's posted lines are
// handled), moves the progress counter with the time (10,000 steps a second, starting again at the
// range: one sweep lasts the session time-out) and pauses briefly, so the wait never spins a CPU.
// The wait has no bound of its own: each worker bounds its own network waits, and Cancel stays
// usable.
//
// The toolkit parts come in as hooks, so the loop runs without a display in the tests.
//
// Thread safety: GUI thread only (the hooks run there); the run's record is read under
// SessionObjects::recordLock, like every slot.
#pragma once

#include <cstdint>
#include <functional>

#include "support/threads/thread_record.h"

class AppGlobals;

// The texts one caller's wait writes when it is cancelled.
struct WaitTexts {
  const char* stopping;           // event window, when the cancel starts
  const char* stoppingReport;     // report, when the cancel starts
  const char* stopped;            // report: the run was cancelled
  const char* couldNotCancel;     // report: the cancel did not take
  const char* couldNotJoin;       // report: the cancelled run did not end in time
  const char* notDone;            // event window after "The current request was canceled"
  const char* cancelReportFirst;  // the cancel's report, first part
  const char* cancelReportSecond;  // the cancel's report, second part
  bool lightRedOnCancel;          // the connection light goes red after a cancel
};

extern const WaitTexts kConnectWaitTexts;     // the Connect panel
extern const WaitTexts kChatRoomWaitTexts;    // the chatroom Connect dialog
extern const WaitTexts kInvitationWaitTexts;  // the invitation panel's Send

// The event window's line after a cancel, before the caller's not-done text.
inline constexpr char kRequestCanceledText[] = "The current request was canceled";

// The progress counter's steps per second.
inline constexpr int64_t kWaitStepsPerSecond = 10000;
// The pause between two passes of the loop.
inline constexpr int64_t kWaitPassMs = 10;

// The gauge range for a session time-out of `seconds`: seconds x 10,000, computed in 64 bits and
// kept within [0, INT32_MAX] (0 keeps the gauge at 0).
int WaitRange(int seconds);

struct WaitHooks {
  std::function<void()> yield;                // let the toolkit handle what is pending
  std::function<void(int64_t ms)> sleep;      // pause between passes
  std::function<int64_t()> clockMs;           // a monotonic clock
  std::function<int()> cancelRequests;        // cancel requests seen so far
  std::function<void(int value)> setGauge;    // show the counter
  std::function<void(const char* text)> appendText;  // a line of the event window
};

enum class WaitEnd {
  kFinished,   // the run ended by itself (or had ended when the cancel came); see exitValue
  kCancelled,  // the cancel sequence ran: the texts are written, the record is gone
};

struct WaitResult {
  WaitEnd end = WaitEnd::kCancelled;
  int32_t exitValue = -1;  // the run's result, with kFinished
};

class WorkerWait {
 public:
  // `handedOver`, when given, tells whether the run has handed its work on (a connect whose
  // session is live): such a run is a success whatever a cancel does to it afterwards.
  WorkerWait(AppGlobals& app, const WaitTexts& texts, WaitHooks hooks,
             std::function<bool()> handedOver = nullptr);

  // Waits until the run held in `slot` (a slot of app.sessions, filled by StartThreadRun) ends,
  // or until a cancel request is seen; `range` is the gauge range (WaitRange). Both ways the
  // record leaves the slot and is dropped: a finished run's record once its exit value is read;
  // a cancelled run's after the cancel sequence (take the record out under the slot lock, then
  // outside it cancel unless it has ended, report, join, drop). A run that would not end in time
  // is handed to SessionObjects, which waits for it before the thread objects go.
  //
  // A cancel request that finds the run already ended with a result of 0 or more (the work was
  // done: the session is live, the mail is sent), or finds it handed over before or while it is
  // cancelled, is kFinished (exit value 0 for a run the cancel stopped after its hand-over): the
  // caller's success path runs, and nothing says the request was canceled.
  // A slot emptied meanwhile by someone else (a stop elsewhere) ends the wait as a cancel whose
  // texts leave out the stopped, could-not-cancel and could-not-join reports. After a finished run the hooks yield once more, so that what the worker posted is
  // shown before the caller's outcome.
  // REQUIRES: GUI thread; app.sessions exists.
  WaitResult Run(vqThreadRecord*& slot, int range);

 private:
  // The cancel sequence. Returns kFinished instead when the run turns out to have done its work.
  WaitResult Cancel(vqThreadRecord*& slot);
  // The end of a run that handed its work over: stopped quietly if it still runs (past its
  // hand-over a stop leaves the work alone), its record dropped; kFinished.
  WaitResult FinishHandedOver(vqThreadRecord* record);
  bool HandedOver() const { return handedOver_ && handedOver_(); }
  // The record's state, read under the slot lock; kThreadExited also for an empty slot.
  vqThreadState HeldState(vqThreadRecord*& slot, bool* empty);
  // Takes the record out of the slot under the lock (null when it is empty).
  vqThreadRecord* TakeRecord(vqThreadRecord*& slot);
  // Deletes the record of a run that has ended.
  static void DropEndedRecord(vqThreadRecord* record);
  // Hands a run that has not ended to SessionObjects.
  void StrandRecord(vqThreadRecord* record);

  AppGlobals& app_;
  const WaitTexts& texts_;
  WaitHooks hooks_;
  std::function<bool()> handedOver_;
};
