// ManualPoster: a GuiDispatcher poster for tests without a toolkit. It keeps the wakes until the
// test, playing the GUI thread, runs them.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "windows_common/gui_dispatcher.h"

class ManualPoster {
 public:
  GuiDispatcher::Poster Poster() {
    return [this](GuiDispatcher::Work wake) {
      std::lock_guard<std::mutex> hold(lock_);
      wakes_.push_back(std::move(wake));
    };
  }
  // Wakes posted and not run yet.
  size_t Pending() {
    std::lock_guard<std::mutex> hold(lock_);
    return wakes_.size();
  }
  // Runs the wakes posted so far (and those they post); returns how many ran.
  size_t RunWakes() {
    size_t ran = 0;
    for (;;) {
      std::vector<GuiDispatcher::Work> wakes;
      {
        std::lock_guard<std::mutex> hold(lock_);
        wakes.swap(wakes_);
      }
      if (wakes.empty()) return ran;
      for (GuiDispatcher::Work& wake : wakes) wake();
      ran += wakes.size();
    }
  }

 private:
  std::mutex lock_;
  std::vector<GuiDispatcher::Work> wakes_;
};
