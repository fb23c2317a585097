#include "app/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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
    // The count covers the whole process, so tests compare against what was outstanding at the
    // start, not against zero.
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
  // The order of installing does not matter: paplay wins over pw-play and pw-play over aplay, as
  // the last case shows by adding aplay first. Only aplay is given -q.
  const Case cases[] = {
      {{"aplay"}, "aplay", {"-q", file}},
      {{"paplay", "aplay"}, "paplay", {file}},
      {{"pw-play", "aplay"}, "pw-play", {file}},
      {{"aplay", "pw-play", "paplay"}, "paplay", {file}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plays);
    // Players left from the previous case would win the search, so all three go first. The
    // recorded runs stay, which is why the check below counts from `before`.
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
// The fields of a WAV file's format chunk and the samples of its data chunk; false when the file
// is not a RIFF WAVE file holding both.
struct WaveFacts {
  uint16_t format = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t bitsPerSample = 0;
  std::vector<int16_t> samples;
};

// Reads a little-endian number of `size` bytes by starting at the highest one: the bytes 40 1F
// give 0x1F40, or 8000. Reading past the end throws, through at().
uint32_t WaveField(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes.at(at + i);
  return value;
}

// Walks the chunks from offset 12, just after the RIFF header. Samples are taken only when a
// format chunk saying 16 bits came earlier, and the walk ends at that data chunk. On false,
// `facts` may already hold the format fields.
bool ReadWave(const std::vector<uint8_t>& bytes, WaveFacts* facts) {
  // The RIFF size counts what follows its own first 8 bytes, so a 1044-byte file must say 1036; a
  // cut-off file or one with extra bytes at the end is refused.
  if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
      std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE" ||
      WaveField(bytes, 4, 4) != bytes.size() - 8) {
    return false;
  }
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
    const uint32_t size = WaveField(bytes, at + 4, 4);
    if (at + 8 + size > bytes.size()) return false;
    if (id == "fmt " && size >= 16) {
      facts->format = static_cast<uint16_t>(WaveField(bytes, at + 8, 2));
      facts->channels = static_cast<uint16_t>(WaveField(bytes, at + 10, 2));
      facts->sampleRate = WaveField(bytes, at + 12, 4);
      facts->bitsPerSample = static_cast<uint16_t>(WaveField(bytes, at + 22, 2));
      haveFormat = true;
    } else if (id == "data" && haveFormat && facts->bitsPerSample == 16) {
      for (size_t i = 0; i + 1 < size; i += 2) {
        facts->samples.push_back(static_cast<int16_t>(WaveField(bytes, at + 8 + i, 2)));
      }
      return true;
    }
    // Chunks start at even offsets, so an odd size is followed by a pad byte it does not count: a
    // 5-byte chunk at 12 puts the next at 12 + 8 + 5 + 1 = 26.
    at += 8 + size + (size & 1);
  }
  return false;
}

// The program plays its own sound out of the box: the build puts it beside the program, where
// the default AudioFile points, as a short, quiet 16-bit PCM WAV file.
TEST_F(SoundTest, TheDefaultSoundLiesBesideTheProgramAndPlays) {
  const std::string path = std::string(QUORIN_BUILD_DIR) + "/activity.wav";
  const std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_FALSE(bytes.empty()) << path << " is missing";
  EXPECT_LT(bytes.size(), 100u * 1024u);
  WaveFacts facts;
  ASSERT_TRUE(ReadWave(bytes, &facts)) << "not a WAV file";
  EXPECT_EQ(facts.format, 1) << "PCM";
  EXPECT_EQ(facts.bitsPerSample, 16);
  EXPECT_GE(facts.channels, 1);
  EXPECT_LE(facts.channels, 2);
  EXPECT_GE(facts.sampleRate, 8000u);
  // `samples` holds the values of all channels together, so it is divided by the channels first:
  // 8000 values in 2 channels at 16000 Hz last 0.25 seconds.
  const double seconds =
      static_cast<double>(facts.samples.size()) / facts.channels / facts.sampleRate;
  EXPECT_GT(seconds, 0.05);
  EXPECT_LT(seconds, 1.0) << "a notice, not a tune";
  int peak = 0;
  for (int16_t sample : facts.samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
  EXPECT_GT(peak, 1000) << "silent";
  EXPECT_LT(peak, 16384) << "not quiet";

  // The default AudioFile as start-up leaves it: the program's folder, quoted.
  programs_.Add("paplay");
  app_.audioFile = ("\"" + path + "\"").c_str();
  PlayWaveFile(app_, app_.audioFile);
  const std::vector<RecordingPrograms::Run> runs = programs_.Runs("paplay");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, Strings{path});
}

TEST_F(SoundTest, SurroundingQuotesAreTakenOff) {
  programs_.Add("paplay");
  for (const std::string& path : {"\"" + sound_ + "\"", "\"\"" + sound_ + "\"\""}) Play(path);
  const std::vector<RecordingPrograms::Run> runs = programs_.Runs("paplay");
  ASSERT_EQ(runs.size(), 2u);
  for (const RecordingPrograms::Run& run : runs) EXPECT_EQ(run.args, Strings{sound_});

  // Quotes come off in pairs for as long as both ends have one, so four quotes leave nothing. A
  // quote at one end only, a lone quote character and a quote inside the text all stay.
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
  // None of the three paths names a regular file, so no player is started and nothing is shown to
  // the user either.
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
  // The lower limit shows the player was given its full bound; the upper one leaves room for
  // stopping it on a busy machine, yet stays well under the 30 seconds it would run.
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
  // The first sound must be under way before the others are asked for; otherwise one of them could
  // start first and the count below would prove nothing.
  ASSERT_TRUE(programs_.WaitForRuns("paplay", 1));
  AppGlobals other;
  PlayWaveFile(other, vqString(sound_.c_str()));
  Play(sound_);
  // Both calls came back while the first sound was still playing, and the single run counted after
  // the join shows they were dropped, not queued.
  EXPECT_FALSE(firstDone.load());
  first.join();
  EXPECT_EQ(programs_.Runs("paplay").size(), 1u);
  // Once it has finished, the next sound plays.
  Play(sound_);
  EXPECT_EQ(programs_.Runs("paplay").size(), 2u);
}

// Plays one sound on a vqThread so that Cancel can reach it inside PlayWaveFile. `returned` is set
// only after that call comes back, which tells an orderly return from a thread cut off in the
// middle of it.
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
  // `returned` is read below without further waiting, so Cancel must not come back before the
  // worker has left PlayWaveFile. The record stays valid until Destroy, which therefore comes
  // last.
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
  // The report is limited to one per AppGlobals, not one per process, so this second one reports
  // again although the first already has.
  AppGlobals other;
  other.windows = &otherWindows;
  other.statusOutputEnabled = 1;
  PlayWaveFile(other, vqString(sound_.c_str()));
  EXPECT_EQ(ReportedTo(otherWindows, kNoSoundPlayerText), 1u);
}

}  // namespace
