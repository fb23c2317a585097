// The window tests' event-loop probe, and the pause that keeps the event loop turning: a step
// that holds the GUI thread shows as a gap as long as the hold; a step that lets the loop turn
// shows none.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/common/gui_test.h"
#include "windows_common/event_loop_pause.h"

namespace {

constexpr int kStepMs = 400;
// Far above a turn of the loop on a loaded machine, far below the step.
constexpr int64_t kAnsweringMs = 100;

class EventLoopProbeTest : public GuiTest {};

TEST_F(EventLoopProbeTest, AStepThatHoldsTheThreadIsAGapAndOneThatPumpsIsNot) {
  const int64_t held = LongestEventLoopGapMs(
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs)); });
  EXPECT_GE(held, kStepMs);
  const int64_t pumped = LongestEventLoopGapMs([] { PumpFor(kStepMs); });
  EXPECT_LT(pumped, kAnsweringMs);
}

TEST_F(EventLoopProbeTest, APauseTurningTheEventLoopKeepsItAnswering) {
  const auto start = std::chrono::steady_clock::now();
  const int64_t gap = LongestEventLoopGapMs([] { PauseTurningEventLoop(kStepMs); });
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  EXPECT_GE(tookMs, kStepMs - 2);  // whole milliseconds of two clocks
  EXPECT_LT(gap, kAnsweringMs);
  // Nothing to wait for: one turn, then back at once.
  EXPECT_LT(LongestEventLoopGapMs([] { PauseTurningEventLoop(0); }), kAnsweringMs);
}

}  // namespace
