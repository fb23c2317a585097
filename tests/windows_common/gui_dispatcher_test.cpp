#include "windows_common/gui_dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/common/manual_poster.h"

namespace {

TEST(GuiDispatcherTest, PostsFromManyThreadsRunOnceEachOnTheGuiThreadInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kPostsPerThread = 1000;
  ManualPoster poster;
  GuiDispatcher dispatcher(poster.Poster());
  const std::thread::id gui = std::this_thread::get_id();

  // Written by the items, which all run on this thread.
  std::vector<std::pair<int, int>> ran;
  int offGuiThread = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPostsPerThread; ++i) {
        EXPECT_EQ(dispatcher.Post([&, t, i] {
          if (std::this_thread::get_id() != gui) ++offGuiThread;
          ran.emplace_back(t, i);
        }), 1);
      }
    });
  }
  // Run wakes while the workers post, as the GUI thread would.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (ran.size() < size_t{kThreads} * kPostsPerThread &&
         std::chrono::steady_clock::now() < deadline) {
    poster.RunWakes();
    std::this_thread::yield();
  }
  for (std::thread& worker : workers) worker.join();
  poster.RunWakes();

  ASSERT_EQ(ran.size(), size_t{kThreads} * kPostsPerThread);
  EXPECT_EQ(offGuiThread, 0);
  std::vector<int> next(kThreads, 0);
  for (const auto& [thread, sequence] : ran) {
    ASSERT_EQ(sequence, next[thread]) << "thread " << thread << " out of order";
    ++next[thread];
  }
}

TEST(GuiDispatcherTest, RunOrPostOnTheGuiThreadRunsWhatIsQueuedFirstAndOtherwisePosts) {
  ManualPoster poster;
  GuiDispatcher dispatcher(poster.Poster());
  std::vector<std::string> ran;
  std::thread worker([&] {
    dispatcher.Post([&] { ran.push_back("worker 1"); });
    // From a worker RunOrPost only queues: nothing runs on the worker.
    EXPECT_EQ(dispatcher.RunOrPost([&] { ran.push_back("worker 2"); }), 1);
  });
  worker.join();
  EXPECT_TRUE(ran.empty());

  // On the GUI thread it runs at once, after the queue, without waiting for a wake.
  EXPECT_EQ(dispatcher.RunOrPost([&] { ran.push_back("gui"); }), 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"worker 1", "worker 2", "gui"}));
  // The wakes still on their way find nothing left to run.
  poster.RunWakes();
  EXPECT_EQ(ran.size(), 3u);
}

TEST(GuiDispatcherTest, AfterShutdownNothingQueuedOrPostedRuns) {
  ManualPoster poster;
  GuiDispatcher dispatcher(poster.Poster());
  int ran = 0;
  std::thread worker([&] { dispatcher.Post([&] { ++ran; }); });
  worker.join();
  dispatcher.Shutdown();
  EXPECT_TRUE(dispatcher.IsShutDown());

  EXPECT_EQ(dispatcher.Post([&] { ++ran; }), 0);
  EXPECT_EQ(dispatcher.RunOrPost([&] { ++ran; }), 0);
  std::thread late([&] { EXPECT_EQ(dispatcher.RunOrPost([&] { ++ran; }), 0); });
  late.join();
  poster.RunWakes();
  dispatcher.RunQueued();
  EXPECT_EQ(ran, 0);
}

TEST(GuiDispatcherTest, AnItemThatShutsDownStopsTheRestAndTheWorkWaitingBehindIt) {
  ManualPoster poster;
  GuiDispatcher dispatcher(poster.Poster());
  std::vector<std::string> ran;
  dispatcher.Post([&] {
    ran.push_back("closing");
    dispatcher.Shutdown();
  });
  dispatcher.Post([&] { ran.push_back("after the close"); });
  // The GUI thread's own write would reach windows the first item closed: it does not run.
  EXPECT_EQ(dispatcher.RunOrPost([&] { ran.push_back("gui"); }), 0);
  poster.RunWakes();
  EXPECT_EQ(ran, (std::vector<std::string>{"closing"}));
}

TEST(GuiDispatcherTest, AnItemInANestedLoopDoesNotHoldBackTheItemsAfterIt) {
  ManualPoster poster;
  GuiDispatcher dispatcher(poster.Poster());
  std::vector<std::string> ran;
  // The first item stands for a modal box: while it is open the toolkit's nested loop delivers
  // the next wake, posted by an item queued while the box was open.
  dispatcher.Post([&] {
    ran.push_back("box opens");
    std::thread worker([&] { dispatcher.Post([&] { ran.push_back("posted meanwhile"); }); });
    worker.join();
    poster.RunWakes();
    ran.push_back("box closed");
  });
  dispatcher.Post([&] { ran.push_back("queued before"); });
  poster.RunWakes();
  EXPECT_EQ(ran, (std::vector<std::string>{"box opens", "queued before", "posted meanwhile",
                                           "box closed"}));
}

TEST(GuiDispatcherTest, AWakeThatArrivesAfterTheDispatcherIsGoneDoesNothing) {
  ManualPoster poster;
  int ran = 0;
  {
    GuiDispatcher dispatcher(poster.Poster());
    std::thread worker([&] { dispatcher.Post([&] { ++ran; }); });
    worker.join();
  }
  EXPECT_EQ(poster.RunWakes(), 1u);
  EXPECT_EQ(ran, 0);
}

// A box a worker queued never opens inside RunOrPost (a handler's own output): it waits for the
// event loop's run of the queue; the items behind it do not wait for it; while one box is open
// (a worker's or the handler's own) the next waits, and the open box's loop runs other items.
TEST(GuiDispatcherTest, AQueuedBoxOpensFromTheEventLoopOnlyAndOneAtATime) {
  ManualPoster poster;
  GuiDispatcher dispatcher(poster.Poster());
  std::vector<std::string> ran;
  std::thread worker([&] {
    dispatcher.Post([&] { ran.push_back("line 1"); });
    dispatcher.RunOrPostBox([&] {
      ran.push_back("box 1 opens");
      dispatcher.Post([&] { ran.push_back("line 3"); });
      poster.RunWakes();  // the box's modal loop
      ran.push_back("box 1 closes");
    });
    dispatcher.RunOrPostBox([&] { ran.push_back("box 2"); });
    dispatcher.Post([&] { ran.push_back("line 2"); });
  });
  worker.join();

  // A handler's output and its own box, with the wake of the queue held back meanwhile.
  dispatcher.RunOrPost([&] { ran.push_back("handler writes"); });
  dispatcher.RunOrPostBox([&] {
    ran.push_back("handler's box opens");
    poster.RunWakes();
    ran.push_back("handler's box closes");
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"line 1", "line 2", "handler writes",
                                           "handler's box opens", "handler's box closes"}));
  ran.clear();
  poster.RunWakes();
  EXPECT_EQ(ran, (std::vector<std::string>{"box 1 opens", "line 3", "box 1 closes", "box 2"}));
}

// A handler that waits with the event loop turning holds queued boxes back: the loop's run of the
// queue shows the lines but not the box, which opens once the hold is gone.
TEST(GuiDispatcherTest, ABoxHoldKeepsQueuedBoxesForAfterTheWait) {
  ManualPoster poster;
  GuiDispatcher dispatcher(poster.Poster());
  std::vector<std::string> ran;
  {
    GuiDispatcher::BoxHold hold(dispatcher);
    std::thread([&] {
      dispatcher.RunOrPostBox([&] { ran.push_back("box"); });
      dispatcher.Post([&] { ran.push_back("line"); });
    }).join();
    poster.RunWakes();  // the wait's turns of the event loop
    EXPECT_EQ(ran, std::vector<std::string>{"line"});
  }
  poster.RunWakes();
  EXPECT_EQ(ran, (std::vector<std::string>{"line", "box"}));
}

}  // namespace
