// The seeds of the live session's fuzz target, replayed alone: each takes the receive steps where
// it should (a line shown as text, a letter handled, a message skipped, the session ended), so
// that the fuzzer starts from every branch of the dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/live_session_harness.h"
#include "tests/common/recording_windows.h"

namespace {

using Kind = RecordingWindows::Kind;

std::vector<uint8_t> ReadSeed(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(QUORIN_SOURCE_DIR) / "fuzz" / "corpus" / "live_session" / name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

TEST(LiveSessionSeedsTest, EachSeedReachesItsStep) {
  struct Seed {
    const char* file;
    int steps;
    Kind kind;         // where it shows: the conversation, a report, the status bar
    std::string line;  // a whole conversation line, or a part of the other two
  };
  std::string hidden;  // 33 tags behind a flag, and a language tag with two more
  for (int i = 0; i < 33 + 3; ++i) hidden += "\xEF\xBF\xBD";
  hidden.insert(33 * 3, " hi");
  const Seed seeds[] = {
      {"chat_line", 2, Kind::kConversation, "bob Says>\nhello alice\n\n"},
      {"control_bytes_line", 2, Kind::kConversation,
       "bob Says>\nA\xE2\x90\x80"
       "B\xE2\x90\x9B[2J\xE2\x90\x8D\xE2\x90\x87 end\n\n\n"},
      {"bad_utf8_line", 2, Kind::kConversation,
       "bob Says>\ncaf\xEF\xBF\xBD \xC3\xA9t\xC3\xA9\n\n"},
      {"admin_message", 2, Kind::kConversation, "server going down\n\n"},
      {"typing_keys", 4, Kind::kStatusBar, "bob is typing a message"},
      {"room_stats", 2, Kind::kStatusLine, "Reading SPPCR stats"},
      {"upload_request_and_answers", 4, Kind::kConversation,
       "bob submitted a file transfer request\n"},
      {"busy", 1, Kind::kConversation, "bob chat line is currently busy.\nSigning off...\n"},
      {"sign_off", 2, Kind::kConversation, "bob has signed off\n"},
      {"other_key", 3, Kind::kConversation, "bob Says>\nafter\n\n"},
      {"raw_header", 1, Kind::kStatusLine, "bob sent invalid SPPC CT HDR"},
      {"unterminated_name", 1, Kind::kStatusLine, "bob sent bad SPPC CT HDR"},
      {"bad_letter", 2, Kind::kStatusLine, "bob sent bad SPPC CM EC 87"},
      {"body_longer_than_sent", 1, Kind::kConversation,
       "bob has closed this session.\nSigning off...\n"},
      {"name_with_controls", 2, Kind::kConversation, "eve??FAKE\xEF\xBF\xBD Says>\nhi\n\n"},
      // Joined emoji, a Persian word with its non-joiner, a subdivision flag and a Hebrew word
      // with its right-to-left mark arrive as written.
      {"writing_marks_line", 2, Kind::kConversation,
       "bob Says>\n\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB "
       "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85 "
       "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xB3\xF3\xA0\x81\xA3"
       "\xF3\xA0\x81\xB4\xF3\xA0\x81\xBF \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xE2\x80\x8F!\n\n"},
      // A line of nothing visible (a Hangul filler, a zero-width space) shows placeholders; an
      // override stays one.
      {"invisible_line", 2, Kind::kConversation,
       "bob Says>\nhi\n\xEF\xBF\xBD\xEF\xBF\xBD\n\xEF\xBF\xBD" "evil\n\n"},
      // The flag of Wales arrives as written; the text hidden behind another flag, and a
      // language tag, show as U+FFFD.
      {"hidden_tags_line", 2, Kind::kConversation,
       "bob Says>\n\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xB7\xF3\xA0\x81\xAC"
       "\xF3\xA0\x81\xB3\xF3\xA0\x81\xBF \xF0\x9F\x8F\xB4" + hidden + "\n\n"},
  };
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.file);
    const std::vector<uint8_t> input = ReadSeed(seed.file);
    ASSERT_FALSE(input.empty());
    RecordingWindows windows;
    AppGlobals app;
    app.windows = &windows;
    app.statusOutputEnabled = 1;
    SessionFixedSetup(app);
    EXPECT_EQ(ReceiveRecordedSession(app, input.data(), input.size()), seed.steps);
    if (seed.kind != Kind::kConversation) {
      EXPECT_GT(windows.CountContaining(seed.kind, seed.line), 0u);
    } else {
      const std::vector<std::string> lines = windows.Texts(Kind::kConversation);
      EXPECT_NE(std::find(lines.begin(), lines.end(), seed.line), lines.end())
          << ::testing::PrintToString(lines);
    }
  }
}

}  // namespace
