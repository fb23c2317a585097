// The seeds of the file receiver's fuzz target, replayed alone: each takes the receiver as far as
// it should, so that the fuzzer starts from every end of a file (received, refused with the sides
// in step, out of step) and not from a wall.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/file_receiver_harness.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"

namespace {

std::vector<uint8_t> ReadSeed(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::path(QUORIN_SOURCE_DIR) / "fuzz" / "corpus" / "file_receiver" / name;
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

TEST(ReceiverSeedsTest, EachSeedEndsWhereItShould) {
  struct Seed {
    const char* file;
    int result;
    uint64_t bytes;
    const char* saved;   // the saved base name, for a received file
    const char* report;  // a report of the receiver (null: none looked for)
  };
  const Seed seeds[] = {
      {"whole_file", 1, 10, "notes.txt", nullptr},
      {"two_chunks", 1, 4097, "odd.bin", nullptr},
      {"empty_file", 1, 0, "empty.txt", nullptr},
      {"time_out_of_range", 1, 3, "old.txt", nullptr},
      {"drive_path_name", 1, 4, "report.pdf", nullptr},
      {"list_marker", 1, 0, nullptr, nullptr},
      {"short_file", 0, 4096, nullptr, "File check sum error"},
      {"bad_name", 0, 0, nullptr, "Bad file name"},
      {"bad_size", 0, 0, nullptr, "File size error"},
      {"sender_refusal", 0, 0, nullptr, "File not sent by the remote host"},
      {"chunk_too_big", -1, 0, nullptr, "Bad file data block size"},
      {"past_the_size", -1, 0, nullptr, "Bad file data block size"},
      {"bad_check_word", -1, 0, nullptr, "Error downloading"},
  };
  for (const Seed& seed : seeds) {
    SCOPED_TRACE(seed.file);
    const std::vector<uint8_t> input = ReadSeed(seed.file);
    ASSERT_FALSE(input.empty());
    ScratchFolder folder;
    RecordingWindows windows;
    AppGlobals app;
    app.windows = &windows;
    app.statusOutputEnabled = 1;
    ReceiverFixedSetup(app, folder.Path());
    const ReceiverRun run = ReceiveRecordedFile(app, input.data(), input.size(), true);
    EXPECT_EQ(run.result, seed.result);
    EXPECT_EQ(run.bytes, seed.bytes);
    if (seed.saved != nullptr) {
      ASSERT_EQ(run.saved.size(), 1u);
      EXPECT_EQ(std::string(run.saved[0].c_str()), folder.File(seed.saved));
      EXPECT_EQ(ReadBytes(folder.File(seed.saved)).size(), seed.bytes);
    } else {
      EXPECT_TRUE(folder.Names().empty());
    }
    if (seed.report != nullptr) {
      EXPECT_GT(windows.CountContaining(RecordingWindows::Kind::kStatusLine, seed.report), 0u);
    }
  }
}

}  // namespace
