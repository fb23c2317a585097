// GuiDispatcher: carries work from any thread to the GUI thread, in the order it was handed over.
//
// Only the GUI thread touches windows. A worker that wants something shown posts a closure; the
// dispatcher queues it and wakes the GUI thread, which runs the queue. A worker never waits for
// the GUI thread: Post only takes a short internal lock.
//
// Invariants:
// 1. Items run on the GUI thread (the thread that made the dispatcher), one at a time, in the
//    order they were queued (first in, first out across all threads), boxes apart (5).
// 2. RunOrPost on the GUI thread first runs everything queued before it but boxes, so a
//    GUI-thread write never overtakes an earlier worker's.
// 3. Items run outside the internal lock: an item may post, and an item that shows a modal box
//    (whose nested event loop wakes the queue again) does not stall the items after it.
// 4. After Shutdown nothing queued runs any more and every later post is refused (result 0).
// 5. A box (an item queued by PostBox, or by RunOrPostBox from another thread) opens from the
//    event loop only: from a wake, never from RunOrPost inside another handler, and never while
//    another box of the dispatcher is open or a BoxHold lives; it waits in the queue until then,
//    and the items behind it do not wait for it. A box's modal loop runs the other items, so
//    handlers it lets run find no box open under them half way through.
//
// Closures carry copies of bytes and numbers, never a toolkit object (a font, colour or bitmap is
// not safe to copy on another thread); they may capture the window that owns the dispatcher,
// because that window shuts the dispatcher down before it goes.
//
// Thread safety: Post, RunOrPost, RunOrPostBox, PostBox, Shutdown, IsShutDown and OnGuiThread
// from any thread; RunQueued and BoxHold on the GUI thread only.
#pragma once

#include <functional>
#include <memory>

class GuiDispatcher {
  struct State;  // the queue and its flags, shared with the wakes in flight

 public:
  using Work = std::function<void()>;
  // Asks the GUI thread to call `wake` soon. Called from any thread; must not wait for the GUI.
  using Poster = std::function<void(Work wake)>;

  // The calling thread becomes the GUI thread. `poster` wakes it (the toolkit's CallAfter in the
  // program; tests give their own).
  explicit GuiDispatcher(Poster poster = ToolkitPoster());
  ~GuiDispatcher();
  GuiDispatcher(const GuiDispatcher&) = delete;
  GuiDispatcher& operator=(const GuiDispatcher&) = delete;

  // Queues `work` and wakes the GUI thread. Returns 1, or 0 (work dropped) after Shutdown.
  // Any thread, the GUI thread included (it then runs at the next wake, after what is queued).
  int Post(Work work);
  // On the GUI thread: runs what is queued (but boxes), then `work`, and returns 1. Elsewhere:
  // Post. Returns 0 without running anything after Shutdown.
  int RunOrPost(Work work);
  // `box` shows a modal box. On the GUI thread it is the running handler's own: as RunOrPost, and
  // queued boxes wait until it is closed. Elsewhere it is queued as a box (invariant 5). Returns
  // 1, or 0 after Shutdown.
  int RunOrPostBox(Work box);
  // Queues `box`, a step that may show a modal box, as a box (invariant 5) from any thread, the
  // GUI thread included: it runs from the event loop later, never inside the running handler.
  // Returns 1, or 0 (dropped) after Shutdown.
  int PostBox(Work box);
  // Runs the queued items one at a time until the queue holds none that may run, boxes included
  // (this is the event loop's run of the queue). Does nothing after Shutdown.
  // REQUIRES: GUI thread.
  void RunQueued();

  // Holds queued boxes back while it lives: a handler that waits with the event loop turning
  // (the bind attempts of Host, the event window's wait) keeps them from opening half way
  // through it. They open from the event loop once the last hold is gone. REQUIRES: GUI thread.
  class BoxHold {
   public:
    explicit BoxHold(GuiDispatcher& dispatcher);
    ~BoxHold();
    BoxHold(const BoxHold&) = delete;
    BoxHold& operator=(const BoxHold&) = delete;

   private:
    std::shared_ptr<State> state_;
  };
  // Drops what is queued and refuses every later post. An item already running finishes.
  void Shutdown();
  bool IsShutDown() const;
  bool OnGuiThread() const;

  // The program's poster: wxTheApp->CallAfter (no wake while there is no application object).
  static Poster ToolkitPoster();

 private:
  // Queues `work` (a box when `box` is set) and wakes the GUI thread; Post's result.
  int Queue(Work work, bool box);
  // Shared with the wakes in flight, which may outlive the dispatcher.
  std::shared_ptr<State> state_;
};
