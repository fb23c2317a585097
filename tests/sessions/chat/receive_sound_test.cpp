// When the receive thread plays the activity sound: on a busy line and a sign-off, and on chat and
// administrator messages only while the main window is minimised; never with the sound off.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/app_globals.h"
#include "live_session_helper.h"
#include "tests/common/recording_programs.h"
#include "tests/common/scratch_folder.h"

namespace {

struct SoundCase {
  const char* what;
  int enableAudio;
  bool minimised;
  char letter;
  const char* body;       // null: a header alone
  const char* statusBar;  // the last thing done for a message that goes on; null: it ends
  size_t plays;
};

TEST(ReceiveSoundTest, TheActivitySoundPlaysWhenThereIsSomethingToHear) {
  const SoundCase cases[] = {
      {"a chat line while minimised", 1, true, 'S', "psst", "bob sent text message", 1},
      {"a chat line in view", 1, false, 'S', "psst", "bob sent text message", 0},
      {"an administrator message while minimised", 1, true, 'a', "notice",
       "bob sent admin message", 1},
      {"a chat line while minimised, the sound off", 0, true, 'S', "psst",
       "bob sent text message", 0},
      {"a busy line", 1, false, 'B', nullptr, nullptr, 1},
      {"a sign-off", 1, false, 'D', nullptr, nullptr, 1},
      {"a sign-off, the sound off", 0, false, 'D', nullptr, nullptr, 0},
  };
  ScratchFolder folder;
  const std::string sound = folder.File("ding.wav");
  WriteWhole(sound, "RIFF");
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPrograms programs;
    programs.Add("paplay");
    LiveSession session;
    ASSERT_TRUE(session.Open());
    AppGlobals& app = session.local.app;
    app.enableAudio = c.enableAudio;
    app.SetShared(app.audioFile, sound.c_str());
    session.local.windows.SetMinimised(c.minimised);
    ASSERT_TRUE(session.Start());
    if (c.body != nullptr) {
      ASSERT_EQ(session.SendBody(c.letter, c.body), 1);
    } else {
      ASSERT_EQ(session.Send(c.letter), 1);
    }
    if (c.statusBar != nullptr) {
      const std::string note = c.statusBar;
      ASSERT_TRUE(session.local.windows.WaitFor(
          [&](const std::vector<RecordingWindows::Call>& calls) {
            for (const RecordingWindows::Call& call : calls) {
              if (call.kind == Kind::kStatusBar && call.text == note) return true;
            }
            return false;
          }));
    } else {
      ASSERT_TRUE(session.WaitForRunEnd());
    }
    const std::vector<RecordingPrograms::Run> runs = programs.Runs("paplay");
    ASSERT_EQ(runs.size(), c.plays);
    if (!runs.empty()) {
      EXPECT_EQ(runs[0].args, std::vector<std::string>{sound});
    }
  }
}

}  // namespace
