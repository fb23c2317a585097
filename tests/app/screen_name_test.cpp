// What the configuration file can keep as a screen name, checked against the file itself: a name
// ScreenNameProblem passes is written and read back whole, and one it refuses would come back as
// another name (or not at all).
#include "app/screen_name.h"

#include <gtest/gtest.h>

#include <string>

#include "support/files/profile.h"
#include "tests/common/scratch_folder.h"

namespace {

constexpr const char* kBlank = "A screen name cannot begin or end with a blank\n";
constexpr const char* kComment = "A screen name cannot have # right after its first blank\n";
constexpr const char* kBreak = "A screen name cannot hold a line break\n";

// Whether the name written as "ScreenName" comes back whole when the file is read again.
bool FileGivesItBack(const std::string& name) {
  ScratchFolder scratch;
  const std::string path = scratch.File("quorin.ini");
  WriteWhole(path, "");
  vqProfile writer;
  writer.SetFileName(path.c_str());
  const vqString value(name.c_str());
  if (writer.SetText("ScreenName", value) <= 0) return false;
  vqProfile reader;
  if (reader.Open(path.c_str()) != 1) return false;
  const char* back = reader.GetText("ScreenName");
  return back != nullptr && name == back;
}

TEST(ScreenNameTest, ANameIsRefusedExactlyWhenTheFileWouldNotGiveItBack) {
  const struct {
    std::string name;
    const char* problem;
  } cases[] = {
      {"alice", nullptr},
      {"a b", nullptr},
      {"a b # c", nullptr},  // only the first blank counts
      {"a#b", nullptr},
      {"#alice", nullptr},
      {"a=b", nullptr},
      {"\xC3\xA9lise", nullptr},
      {" bob", kBlank},
      {"bob ", kBlank},
      {"\tbob", nullptr},  // only a space is taken off the start
      {"bob\t", kBlank},
      {"bob\f", kBlank},
      {"a # b", kComment},
      {"a #", kComment},
      {"two\nlines", kBreak},
      {"cr\rhere", kBreak},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const char* problem = ScreenNameProblem(vqString(row.name.c_str()));
    if (row.problem == nullptr) {
      EXPECT_EQ(problem, nullptr) << problem;
    } else {
      EXPECT_STREQ(problem, row.problem);
    }
    EXPECT_EQ(problem == nullptr, FileGivesItBack(row.name));
  }
}

}  // namespace
