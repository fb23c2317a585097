#include "app/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "support/platform/child_process.h"
#include "support/platform/monotonic_clock.h"
#include "support/threads/thread.h"
#include "tests/common/recording_programs.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/wait_until.h"

namespace {

using Kind = RecordingWindows::Kind;
using Strings = std::vector<std::string>;

// How many status-window lines carry `text`.
size_t ReportedTo(const RecordingWindows& windows, const std::string& text) {
  const Strings lines = windows.Texts(Kind::kStatusLine);
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(text) != std::string::npos;
  });
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = ChildProcessesOutstanding();
    app_.windows = &windows_;
    app_.statusOutputEnabled = 1;
    sound_ = folder_.File("ring tone.wav");
    WriteWhole(sound_, "RIFF");
  }
  void TearDown() override {
    EXPECT_TRUE(WaitUntil([&] { return ChildProcessesOutstanding() <= baseline_; }));
  }

  void Play(const std::string& path) { PlayWaveFile(app_, vqString(path.c_str())); }
  size_t Reported(const std::string& text) const { return ReportedTo(windows_, text); }

  RecordingWindows windows_;
  AppGlobals app_;
  RecordingPrograms programs_;
  ScratchFolder folder_;
  std::string sound_;
  int baseline_ = 0;
};

TEST_F(SoundTest, TheFirstPlayerOnPathPlaysTheFile) {
  struct Case {
    Strings installed;
    std::string plays;
    Strings args;
  };
  const std::string file = folder_.File("ring tone.wav");
  const Case cases[] = {
      {{"aplay"}, "aplay", {"-q", file}},
      {{"paplay", "aplay"}, "paplay", {file}},
      {{"pw-play", "aplay"}, "pw-play", {file}},
      {{"aplay", "pw-play", "paplay"}, "paplay", {file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plays);
    for (const char* name : {"paplay", "pw-play", "aplay"}) programs_.Remove(name);
    for (const std::string& name : c.installed) programs_.Add(name);
    const size_t before = programs_.Runs().size();
    Play(sound_);
    // Played to the end: the run is recorded and reaped when the call returns.
    const std::vector<RecordingPrograms::Run> runs = programs_.Runs();
    ASSERT_EQ(runs.size(), before + 1);
    EXPECT_EQ(runs.back().program, c.plays);
    EXPECT_EQ(runs.back().args, c.args);
    EXPECT_EQ(ChildProcessesOutstanding(), baseline_);
  }
}

// A configured value arrives quoted, even twice; the player gets the bare path.
TEST_F(SoundTest, SurroundingQuotesAreTakenOff) {
  programs_.Add("paplay");
  for (const std::string& path : {"\"" + sound_ + "\"", "\"\"" + sound_ + "\"\""}) Play(path);
  const std::vector<RecordingPrograms::Run> runs = programs_.Runs("paplay");
  ASSERT_EQ(runs.size(), 2u);
  for (const RecordingPrograms::Run& run : runs) EXPECT_EQ(run.args, Strings{sound_});

  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"\"a\"", "a"},      {"\"\"a b\"\"", "a b"}, {"\"a", "\"a"}, {"a\"", "a\""},
               {"\"\"", ""},        {"\"\"\"\"", ""},       {"\"", "\""},   {"", ""},
               {"\"a\"b\"", "a\"b"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(StripSurroundingQuotes(vqString(c.in)).c_str(), c.out) << c.in;
  }
}

TEST_F(SoundTest, AMissingFileOrAFolderPlaysNothing) {
  programs_.Add("paplay");
  Play(folder_.File("missing.wav"));
  Play(folder_.Path());
  Play("");
  EXPECT_TRUE(programs_.Runs().empty());
  EXPECT_TRUE(windows_.Calls().empty());
}

TEST_F(SoundTest, APlayerThatNeverEndsIsStoppedAtTheBound) {
  programs_.Add("paplay", 0, 30);
  app_.waits.soundBoundMs = 1000;
  const int64_t start = MonotonicClockMs();
  Play(sound_);
  const int64_t took = MonotonicClockMs() - start;
  EXPECT_GE(took, 1000);
  EXPECT_LT(took, 8000);
  EXPECT_EQ(programs_.Runs("paplay").size(), 1u);
  EXPECT_EQ(ChildProcessesOutstanding(), baseline_);
}

// One sound at a time in the whole process, whichever AppGlobals asks.
TEST_F(SoundTest, ASecondSoundWhileOnePlaysReturnsAtOnce) {
  programs_.Add("paplay", 0, 1.0);
  std::atomic<bool> firstDone{false};
  std::thread first([&] {
    Play(sound_);
    firstDone = true;
  });
  ASSERT_TRUE(programs_.WaitForRuns("paplay", 1));
  AppGlobals other;
  PlayWaveFile(other, vqString(sound_.c_str()));
  Play(sound_);
  EXPECT_FALSE(firstDone.load());
  first.join();
  EXPECT_EQ(programs_.Runs("paplay").size(), 1u);
  // Once it has finished, the next sound plays.
  Play(sound_);
  EXPECT_EQ(programs_.Runs("paplay").size(), 2u);
}

class SoundWorker : public vqThread {
 public:
  SoundWorker(AppGlobals& app, std::string path) : app_(app), path_(std::move(path)) {}
  std::atomic<bool> returned{false};

 protected:
  int Run(vqThreadRecord*) override {
    PlayWaveFile(app_, vqString(path_.c_str()));
    returned = true;
    return 0;
  }

 private:
  AppGlobals& app_;
  std::string path_;
};

// A session thread being stopped is not held by its sound: the wait ends, the player goes.
TEST_F(SoundTest, ACancelledWorkerStopsItsPlayerAndReturnsPromptly) {
  programs_.Add("paplay", 0, 30);
  SoundWorker worker(app_, sound_);
  vqThreadRecord* record = worker.Create();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(programs_.WaitForRuns("paplay", 1));
  const int64_t start = MonotonicClockMs();
  EXPECT_EQ(worker.Cancel(record), 0);
  EXPECT_LT(MonotonicClockMs() - start, 5000);
  EXPECT_TRUE(worker.returned.load());
  EXPECT_EQ(ChildProcessesOutstanding(), baseline_);
  EXPECT_EQ(worker.Destroy(record, 0), 0);
}

TEST_F(SoundTest, NoPlayerPlaysNothingAndIsReportedOnce) {
  Play(sound_);
  Play(sound_);
  EXPECT_EQ(Reported(kNoSoundPlayerText), 1u);
  EXPECT_EQ(ChildProcessesOutstanding(), baseline_);
  // Another AppGlobals reports it for its own user.
  RecordingWindows otherWindows;
  AppGlobals other;
  other.windows = &otherWindows;
  other.statusOutputEnabled = 1;
  PlayWaveFile(other, vqString(sound_.c_str()));
  EXPECT_EQ(ReportedTo(otherWindows, kNoSoundPlayerText), 1u);
}

}  // namespace
