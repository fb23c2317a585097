// Polling with a bound, for tests that wait for another thread to reach a state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

// Polls `done` about every millisecond until it is true or `limitMs` have passed. Returns whether
// it became true. The limit is generous: it only stops a broken test from hanging.
inline bool WaitUntil(const std::function<bool()>& done, int64_t limitMs = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
