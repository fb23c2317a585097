#include "windows_common/config_rewrite_worker.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/platform/file_lock.h"
#include "tests/common/manual_poster.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/wait_until.h"
#include "windows_common/gui_dispatcher.h"

namespace {

vqProfileSetting Setting(const char* key, const char* value) {
  return {vqString(key), vqString(value)};
}

std::vector<std::string> Keys(const std::vector<vqString>& keys) {
  std::vector<std::string> texts;
  for (const vqString& key : keys) texts.emplace_back(key.c_str());
  return texts;
}

class ConfigRewriteWorkerTest : public ::testing::Test {
 protected:
  ConfigRewriteWorkerTest() {
    WriteWhole(path, "ScreenName=old\n");
    EXPECT_EQ(otherInstance.Lock(path.c_str(), FileLockMode::kExclusive, false, 0),
              FileLockResult::kLocked);
  }

  ScratchFolder scratch;
  const std::string path = scratch.File("quorin.ini");
  FileLock otherInstance;
  ManualPoster poster;
  GuiDispatcher dispatcher{poster.Poster()};  // this thread is its GUI thread
};

// The GUI thread goes on while the worker waits for the file; the outcome comes through the
// queue, on the GUI thread, once the file is free; a second rewrite is refused meanwhile.
TEST_F(ConfigRewriteWorkerTest, TheOutcomeComesThroughTheQueueAndOneRewriteRunsAtATime) {
  ConfigRewriteWorker worker(dispatcher);
  std::vector<ConfigRewrite> outcomes;
  std::thread::id doneOn;
  ASSERT_TRUE(worker.Start(vqString(path.c_str()), 60000,
                           {Setting("ScreenName", "alice"), Setting("Banner", "a # comment")},
                           [&](const ConfigSave& save) {
                             outcomes.push_back(save.rewrite);
                             doneOn = std::this_thread::get_id();
                           }));
  EXPECT_TRUE(worker.Busy());
  EXPECT_FALSE(worker.Start(vqString(path.c_str()), 0, {Setting("ScreenName", "bob")},
                            [](const ConfigSave&) { ADD_FAILURE() << "a second rewrite ran"; }));
  poster.RunWakes();
  EXPECT_TRUE(outcomes.empty());  // the other instance still holds the file

  otherInstance.Unlock();
  ASSERT_TRUE(WaitUntil([&] {
    poster.RunWakes();
    return !outcomes.empty();
  }));
  EXPECT_FALSE(worker.Busy());
  EXPECT_EQ(doneOn, std::this_thread::get_id());
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(std::string(outcomes[0].path.c_str()), path);
  EXPECT_EQ(Keys(outcomes[0].unwritten), std::vector<std::string>{"Banner"});  // cannot be held
  EXPECT_FALSE(outcomes[0].withoutLock);
  EXPECT_EQ(ReadWhole(path), "ScreenName=alice\n");
}

// An outcome that finds its owner gone, or the dispatcher shut down, is dropped: nobody is told.
// The owner's end waits for the rewrite, so no worker outlives it.
TEST_F(ConfigRewriteWorkerTest, AnOutcomeForAnOwnerThatWentOrAQueueThatShutIsDropped) {
  for (const bool shutDown : {false, true}) {
    SCOPED_TRACE(shutDown ? "the dispatcher shut down" : "the owner went");
    bool told = false;
    {
      ConfigRewriteWorker worker(dispatcher);
      ASSERT_TRUE(worker.Start(vqString(path.c_str()), 200, {Setting("ScreenName", "alice")},
                               [&](const ConfigSave&) { told = true; }));
      if (shutDown) dispatcher.Shutdown();
    }
    poster.RunWakes();
    EXPECT_FALSE(told);
    EXPECT_EQ(ReadWhole(path), "ScreenName=old\n");  // held throughout by the other instance
  }
}

// The outcome may open a box (the settings not saved): it follows the dispatcher's rule for
// boxes. A handler that runs what is queued before it does not run it, nor does the event loop
// while a box is held back; the event loop runs it once nothing holds boxes back.
TEST_F(ConfigRewriteWorkerTest, TheOutcomeRunsOnlyWhereABoxMayOpen) {
  otherInstance.Unlock();
  ConfigRewriteWorker worker(dispatcher);
  int outcomes = 0;
  bool inHandler = false;
  bool ranInHandler = false;
  ASSERT_TRUE(worker.Start(vqString(path.c_str()), 1000, {Setting("ScreenName", "alice")},
                           [&](const ConfigSave&) {
                             ++outcomes;
                             ranInHandler = ranInHandler || inHandler;
                           }));
  ASSERT_TRUE(WaitUntil([&] { return poster.Pending() > 0; }));  // the outcome is queued
  inHandler = true;
  EXPECT_EQ(dispatcher.RunOrPost([] {}), 1);  // a handler's own step, after what is queued
  inHandler = false;
  {
    GuiDispatcher::BoxHold hold(dispatcher);
    poster.RunWakes();
    EXPECT_EQ(outcomes, 0);
  }
  poster.RunWakes();
  EXPECT_EQ(outcomes, 1);
  EXPECT_FALSE(ranInHandler);
  EXPECT_FALSE(worker.Busy());
}

}  // namespace
