#include "windows_common/gui_dispatcher.h"

#include <wx/app.h>

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

struct GuiDispatcher::State {
  struct Item {
    Work work;
    bool box;
  };

  explicit State(Poster wakePoster)
      : poster(std::move(wakePoster)), guiThread(std::this_thread::get_id()) {}

  // Takes the next item that may run now out under the lock: a box only from the event loop and
  // while no box is open (it is open from here until BoxClosed). False when there is none or
  // after Shutdown.
  bool TakeNext(bool fromLoop, Item* item) {
    std::lock_guard<std::mutex> hold(lock);
    if (shutDown) return false;
    for (auto at = queue.begin(); at != queue.end(); ++at) {
      if (at->box && (!fromLoop || boxOpen || holds > 0)) continue;
      *item = std::move(*at);
      queue.erase(at);
      if (item->box) boxOpen = true;
      return true;
    }
    return false;
  }

  void BoxClosed() {
    std::lock_guard<std::mutex> hold(lock);
    boxOpen = false;
  }

  // Runs the queue dry, one item at a time outside the lock; boxes only `fromLoop`.
  void Drain(bool fromLoop) {
    {
      std::lock_guard<std::mutex> hold(lock);
      wakePending = false;  // items queued from here on post a wake of their own
    }
    Item item;
    while (TakeNext(fromLoop, &item)) {
      item.work();
      item.work = nullptr;  // the closure's copies go before the next item runs
      if (item.box) BoxClosed();
    }
    WakeForWaitingBoxes();
  }

  // A box left waiting gets a wake of its own, unless one is on its way or a box is open (the run
  // that shows it takes the waiting ones when it is closed).
  void WakeForWaitingBoxes() {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (shutDown || wakePending || boxOpen || holds > 0) return;
      bool waiting = false;
      for (const Item& queued : queue) waiting = waiting || queued.box;
      if (!waiting) return;
      wakePending = true;
    }
    SendWake();
  }

  void SendWake();

  const Poster poster;
  const std::thread::id guiThread;
  mutable std::mutex lock;  // guards the members below; never held while an item runs
  std::deque<Item> queue;
  bool wakePending = false;  // a wake is on its way: later posts need not send another
  bool boxOpen = false;      // a box of this dispatcher is open (invariant 5)
  int holds = 0;             // BoxHolds alive
  bool shutDown = false;
  std::weak_ptr<State> self;  // what the wakes hold on to
};

void GuiDispatcher::State::SendWake() {
  // A wake that arrives after the dispatcher is gone finds nothing to run.
  std::weak_ptr<State> weak = self;
  poster([weak] {
    if (std::shared_ptr<State> state = weak.lock()) state->Drain(true);
  });
}

GuiDispatcher::GuiDispatcher(Poster poster) : state_(std::make_shared<State>(std::move(poster))) {
  state_->self = state_;
}

// Queued items go with the state once the last wake in flight has let go of it.
GuiDispatcher::~GuiDispatcher() = default;

int GuiDispatcher::Queue(Work work, bool box) {
  bool sendWake = false;
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->shutDown) return 0;
    state_->queue.push_back(State::Item{std::move(work), box});
    if (!state_->wakePending) {
      state_->wakePending = true;
      sendWake = true;
    }
  }
  if (sendWake) state_->SendWake();
  return 1;
}

int GuiDispatcher::Post(Work work) { return Queue(std::move(work), false); }

int GuiDispatcher::RunOrPost(Work work) {
  if (!OnGuiThread()) return Post(std::move(work));
  if (IsShutDown()) return 0;
  // Keeps the state alive even if an item destroys this dispatcher's owner.
  std::shared_ptr<State> state = state_;
  state->Drain(false);
  // One of the items may have closed the windows this work was meant for.
  if (IsShutDown()) return 0;
  work();
  return 1;
}

int GuiDispatcher::RunOrPostBox(Work box) {
  if (!OnGuiThread()) return Queue(std::move(box), true);
  std::shared_ptr<State> state = state_;
  bool wasOpen = false;
  const int ran = RunOrPost([&] {
    {
      std::lock_guard<std::mutex> hold(state->lock);
      wasOpen = state->boxOpen;
      state->boxOpen = true;
    }
    box();
    {
      std::lock_guard<std::mutex> hold(state->lock);
      state->boxOpen = wasOpen;
    }
  });
  state->WakeForWaitingBoxes();
  return ran;
}

int GuiDispatcher::PostBox(Work box) { return Queue(std::move(box), true); }

GuiDispatcher::BoxHold::BoxHold(GuiDispatcher& dispatcher) : state_(dispatcher.state_) {
  std::lock_guard<std::mutex> hold(state_->lock);
  ++state_->holds;
}

GuiDispatcher::BoxHold::~BoxHold() {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    --state_->holds;
  }
  state_->WakeForWaitingBoxes();
}

void GuiDispatcher::RunQueued() {
  std::shared_ptr<State> state = state_;
  state->Drain(true);
}

void GuiDispatcher::Shutdown() {
  std::deque<State::Item> dropped;
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->shutDown = true;
    dropped.swap(state_->queue);
  }
  // `dropped` goes here, outside the lock: a closure's destructor may post (and be refused).
}

bool GuiDispatcher::IsShutDown() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->shutDown;
}

bool GuiDispatcher::OnGuiThread() const {
  return std::this_thread::get_id() == state_->guiThread;
}

GuiDispatcher::Poster GuiDispatcher::ToolkitPoster() {
  return [](Work wake) {
    // CallAfter queues an event on the application object, which is safe from any thread.
    if (wxAppConsole* app = wxAppConsole::GetInstance()) app->CallAfter(std::move(wake));
  };
}
