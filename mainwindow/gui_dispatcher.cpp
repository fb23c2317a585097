#include "mainwindow/gui_dispatcher.h"

#include <wx/app.h>

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

struct GuiDispatcher::State {
  explicit State(Poster wakePoster)
      : poster(std::move(wakePoster)), guiThread(std::this_thread::get_id()) {}

  // Takes the next item out under the lock; false when there is none or after Shutdown.
  bool TakeNext(Work* work) {
    std::lock_guard<std::mutex> hold(lock);
    if (shutDown || queue.empty()) return false;
    *work = std::move(queue.front());
    queue.pop_front();
    return true;
  }

  // Runs the queue dry, one item at a time outside the lock.
  void Drain() {
    {
      std::lock_guard<std::mutex> hold(lock);
      wakePending = false;  // items queued from here on post a wake of their own
    }
    Work work;
    while (TakeNext(&work)) {
      work();
      work = nullptr;  // the closure's copies go before the next item runs
    }
  }

  const Poster poster;
  const std::thread::id guiThread;
  mutable std::mutex lock;  // guards the three members below; never held while an item runs
  std::deque<Work> queue;
  bool wakePending = false;  // a wake is on its way: later posts need not send another
  bool shutDown = false;
};

GuiDispatcher::GuiDispatcher(Poster poster) : state_(std::make_shared<State>(std::move(poster))) {}

// Queued items go with the state once the last wake in flight has let go of it.
GuiDispatcher::~GuiDispatcher() = default;

int GuiDispatcher::Post(Work work) {
  bool sendWake = false;
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    if (state_->shutDown) return 0;
    state_->queue.push_back(std::move(work));
    if (!state_->wakePending) {
      state_->wakePending = true;
      sendWake = true;
    }
  }
  if (sendWake) {
    // A wake that arrives after the dispatcher is gone finds nothing to run.
    std::weak_ptr<State> weak = state_;
    state_->poster([weak] {
      if (std::shared_ptr<State> state = weak.lock()) state->Drain();
    });
  }
  return 1;
}

int GuiDispatcher::RunOrPost(Work work) {
  if (!OnGuiThread()) return Post(std::move(work));
  if (IsShutDown()) return 0;
  // Keeps the state alive even if an item destroys this dispatcher's owner.
  std::shared_ptr<State> state = state_;
  state->Drain();
  // One of the items may have closed the windows this work was meant for.
  if (IsShutDown()) return 0;
  work();
  return 1;
}

void GuiDispatcher::RunQueued() {
  std::shared_ptr<State> state = state_;
  state->Drain();
}

void GuiDispatcher::Shutdown() {
  std::deque<Work> dropped;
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
