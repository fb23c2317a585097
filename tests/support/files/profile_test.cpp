#include "support/files/profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/faulty_system.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/wait_until.h"
#include "tests/common/writer_child.h"

namespace {


// Every (key, value) pair of the profile, in file order.
std::vector<std::pair<std::string, std::string>> Pairs(const vqProfile& profile) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (vqListNode* node = profile.First(); node != nullptr; node = node->Next()->Next()) {
    const vqString& key = *static_cast<const vqString*>(node->Payload());
    const vqString& value = *static_cast<const vqString*>(node->Next()->Payload());
    pairs.emplace_back(std::string(key.c_str(), key.Length()),
                       std::string(value.c_str(), value.Length()));
  }
  return pairs;
}

// Names in the folder other than the given file: a rewrite must leave no temporary file behind.
std::vector<std::string> Leftovers(const ScratchFolder& folder, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    if (entry.path().string() != keep) names.push_back(entry.path().filename().string());
  }
  return names;
}

const std::string kLong(1500, 'x');

class ProfileTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& contents) {
    std::string path = folder_.File("quorin.ini");
    WriteWhole(path, contents);
    return path;
  }
  ScratchFolder folder_;
};

TEST_F(ProfileTest, ParsesOneFixture) {
  std::string path = Make(
      "# a comment = not a key\n"
      "Key = Value # note\n"
      "Spaced = Value  # note\n"
      "My Key=Value\n"
      "No separator on this line\n"
      "   Indented=  two blanks\n"
      "Aligned      = right\n"
      "Empty=\n"
      "Tabbed\t=\tx\t\r\n"
      "CrLf=yes\r\n"
      "Path=C:\\dir\\\n"
      "Next=after\n"
      "\n"
      "Num = -42\n"
      "Big = 99999999999\n"
      "Long=" + kLong + "\n"
      "Last=final");
  vqProfile profile;
  ASSERT_EQ(1, profile.Open(path.c_str()));
  struct Case {
    const char* key;
    bool exact;
    const char* value;  // null: no answer
  } cases[] = {
      {"Key", true, "Value"},
      {"Spaced", true, "Value  # note"},
      {"MyKey", true, "Value"},
      {"My Key", true, nullptr},
      {"a comment", true, nullptr},
      {"No separator on this line", true, nullptr},
      {"Indented", true, " two blanks"},
      {"Aligned", true, "right"},  // a hand-aligned key loses all its trailing blanks
      {"Empty", true, ""},
      {"Tabbed", true, "\tx"},
      {"CrLf", true, "yes"},
      {"Path", true, "C:\\dir\\"},
      {"Next", true, "after"},  // not swallowed by the backslash before it
      {"Last", true, "final"},
      {"Value", true, nullptr},  // a value is never taken for a key
      {"after", true, nullptr},
      {"key", true, nullptr},
      {"lignd", false, nullptr},
      {"lign", false, "right"},
      {"Missing", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const char* got = profile.GetText(c.key, c.exact);
    if (c.value == nullptr) {
      EXPECT_EQ(nullptr, got);
    } else {
      ASSERT_NE(nullptr, got);
      EXPECT_STREQ(c.value, got);
    }
  }
  EXPECT_EQ(kLong, profile.GetText("Long"));  // a long line is one line
  EXPECT_EQ(-42, profile.GetNumber("Num"));
  EXPECT_EQ(INT_MAX, profile.GetNumber("Big"));
  EXPECT_EQ(0, profile.GetNumber("Missing"));
  EXPECT_EQ(0, profile.GetNumber(vqString("Empty")));

  // Loading again replaces the entries rather than adding a second copy.
  size_t count = Pairs(profile).size();
  ASSERT_EQ(1, profile.Load());
  EXPECT_EQ(count, Pairs(profile).size());
}

TEST_F(ProfileTest, SeparatorAndCommentSettings) {
  vqProfile profile;
  profile.SetSeparator(":");
  profile.SetSeparator("");  // refused
  EXPECT_EQ(vqString(":"), profile.Separator());
  profile.SetCommentCharacter(';');
  EXPECT_EQ(1, profile.ParseLine("; Hidden: 1"));
  EXPECT_EQ(1, profile.ParseLine("#Shown: 2 ;tail"));
  EXPECT_EQ(nullptr, profile.GetText("Hidden"));
  EXPECT_STREQ("2", profile.GetText("#Shown"));
  profile.EnableComments(false);
  EXPECT_EQ(1, profile.ParseLine("; Now: 3 ;kept"));
  EXPECT_STREQ("3 ;kept", profile.GetText(";Now"));
}

TEST_F(ProfileTest, MissingFileIsNeitherReadNorCreated) {
  std::string path = folder_.File("absent.ini");
  vqProfile profile;
  EXPECT_EQ(0, profile.Open(path.c_str()));
  EXPECT_EQ(nullptr, profile.GetText("Key"));
  EXPECT_EQ(0, profile.SetText("Key", "v"));
  EXPECT_EQ(0, profile.SetNumber("Key", 3));
  EXPECT_EQ(0, profile.RewriteSetting(vqString("Key"), vqString("v"), true));
  EXPECT_EQ(0, profile.AppendSetting(vqString("Key"), vqString("v")));
  EXPECT_FALSE(PathExists(path));
  EXPECT_TRUE(Leftovers(folder_, path).empty());
  vqProfile unnamed;
  EXPECT_EQ(0, unnamed.SetText("Key", "v"));
}

TEST_F(ProfileTest, OversizedFileIsRefusedAndKept) {
  std::string path = Make("A=1\n");
  vqProfile profile;
  ASSERT_EQ(1, profile.Open(path.c_str()));
  std::string big = "A=2\n" + std::string(kProfileMaxFileBytes, '#');
  WriteWhole(path, big);
  EXPECT_EQ(0, profile.Load());
  EXPECT_STREQ("1", profile.GetText("A"));  // a failed load leaves the entries as they were
  EXPECT_EQ(0, profile.SetText("A", "3"));
  EXPECT_EQ(big.size(), ReadWhole(path).size());

  // A write never makes the file too large to be read again, which would lose every setting.
  const std::string full = "A=1\n" + std::string(kProfileMaxFileBytes - 9, '#') + "\n";
  WriteWhole(path, full);
  ASSERT_EQ(1, profile.Load());
  EXPECT_EQ(0, profile.SetText("Added", "12345"));
  EXPECT_EQ(0, profile.SetText("A", "123456"));
  EXPECT_EQ(full, ReadWhole(path));
  EXPECT_EQ(1, profile.SetText("A", "12"));  // still fits: "A=12\n" is 5 bytes
  EXPECT_EQ(1, profile.Load());
  EXPECT_STREQ("12", profile.GetText("A"));
}

// One SetText changes exactly one line; every other byte stays, whatever its line end or length.
TEST_F(ProfileTest, RewriteChangesExactlyOneLine) {
  const std::string before =
      "# settings\n"
      "\n"
      "Width=3\r\n"
      "MaxWidth = 3\n"
      "Widths = 3\n"
      "# Width = 1\n"
      "  Height = 5 # tall\n"
      "\n"
      "Long=" + kLong + "\n"
      "Path=C:\\dir\\\n"
      "Next=1\n"
      "Last=z";
  struct Case {
    const char* key;
    const char* value;
    std::string from;
    std::string to;
  } cases[] = {
      {"Width", "10", "Width=3\r\n", "Width=10\n"},  // the file's own line end
      {"Height", "7", "  Height = 5 # tall\n", "  Height=7\n"},
      {"Next", "2", "Next=1\n", "Next=2\n"},
      {"Path", "D:\\", "Path=C:\\dir\\\n", "Path=D:\\\n"},
      {"Last", "y", "Last=z", "Last=y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string path = Make(before);
    vqProfile profile;
    ASSERT_EQ(1, profile.Open(path.c_str()));
    EXPECT_EQ(1, profile.SetText(c.key, c.value));
    std::string expected = before;
    expected.replace(expected.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(expected, ReadWhole(path));
    EXPECT_STREQ(c.value, profile.GetText(c.key));  // reloaded after a rewrite
    EXPECT_TRUE(Leftovers(folder_, path).empty());
  }
}

TEST_F(ProfileTest, KeyOnlyInACommentIsAddedAsASetting) {
  std::string path = Make("# Color=red\nA=1\n");
  vqProfile profile;
  ASSERT_EQ(1, profile.Open(path.c_str()));
  EXPECT_EQ(1, profile.SetText("Color", "blue"));
  EXPECT_EQ("# Color=red\nA=1\nColor=blue\n", ReadWhole(path));
  // An added line does not reload the entries; a reload shows it.
  EXPECT_EQ(nullptr, profile.GetText("Color"));
  ASSERT_EQ(1, profile.Reload());
  EXPECT_STREQ("blue", profile.GetText("Color"));
}

TEST_F(ProfileTest, AddedLineDoesNotRunOnFromAnUnterminatedLine) {
  std::string path = Make("A=1");
  vqProfile profile;
  profile.SetFileName(path.c_str());  // writes without loading
  EXPECT_EQ(1, profile.SetNumber("B", -2));
  EXPECT_EQ("A=1\nB=-2\n", ReadWhole(path));
  EXPECT_EQ(1, profile.AppendSetting(vqString("A"), vqString("again")));
  EXPECT_EQ("A=1\nB=-2\nA=again\n", ReadWhole(path));
  // Every line of the key is rewritten, so the first one read never hides the new value.
  EXPECT_EQ(2, profile.SetText("A", "3"));
  EXPECT_EQ("A=3\nB=-2\nA=3\n", ReadWhole(path));
  EXPECT_EQ(3, profile.GetNumber("A"));
  EXPECT_EQ(0, profile.RewriteSetting(vqString("C"), vqString("1"), true));
  EXPECT_EQ(1, profile.RewriteSetting(vqString("b"), vqString("4"), false));
  EXPECT_EQ("A=3\nB=4\nA=3\n", ReadWhole(path));
}

// A rewrite never mixes line ends: rewritten and added lines, and the end put after an
// unterminated last line, take the line end the file already uses (its first one; "\n" for a
// file that has none yet), by one key and by many.
TEST_F(ProfileTest, WrittenLinesTakeTheLineEndTheFileUses) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"LF", "# set\nA=1\nB=2\n", "# set\nA=9\nB=2\nC=3\n"},
      {"CRLF", "# set\r\nA=1\r\nB=2\r\n", "# set\r\nA=9\r\nB=2\r\nC=3\r\n"},
      {"CRLF, last line open", "A=1\r\nB=2", "A=9\r\nB=2\r\nC=3\r\n"},
      {"LF, the key on the open last line", "B=2\nA=1", "B=2\nA=9\nC=3\n"},
      {"no line end yet", "A=1", "A=9\nC=3\n"},
      {"empty", "", "A=9\nC=3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Make(c.before);
    vqProfile one;
    one.SetFileName(path.c_str());
    ASSERT_NE(0, one.SetText("A", "9"));
    ASSERT_EQ(1, one.SetText("C", "3"));
    EXPECT_EQ(c.after, ReadWhole(path));

    path = Make(c.before);
    vqProfile many;
    many.SetFileName(path.c_str());
    const vqProfileSetting settings[] = {{vqString("A"), vqString("9")},
                                         {vqString("C"), vqString("3")}};
    ASSERT_EQ(1, many.SetTexts(settings, 2));
    EXPECT_EQ(c.after, ReadWhole(path));
  }
}

// Keys that would not read back as themselves, and values that would start a line of their own,
// are refused before the file is touched.
TEST_F(ProfileTest, RefusesSettingsThatWouldNotReadBack) {
  const std::string before = "A=1\n";
  std::string path = Make(before);
  vqProfile profile;
  ASSERT_EQ(1, profile.Open(path.c_str()));
  struct Case {
    std::string key;
    std::string value;
  } cases[] = {
      {"", "v"},          {" A", "v"},      {"A ", "v"},     {"A B", "v"},
      {"A=B", "v"},       {"#A", "v"},      {"A\n", "v"},    {"A\r", "v"},
      {"A", "1\nB=2"},    {"A", "1\rB"},    {std::string("A\0B", 3), "v"},
      {"A", std::string("x\0y", 3)},
      // The reader cuts a value at its first blank when the comment character follows it.
      {"A", "a # b  c"},  {"A", "x #"},       {"A", " #x"},
      // It trims white space at the end of a line and removes one leading blank.
      {"A", " v"},        {"A", "  v"},       {"A", "v "},     {"A", "v\t"},
      {"A", "v\f"},       {"A", "v\v"},       {"A", " "},      {"A", "\t"},
      {"A", "a b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + "/" + c.value);
    const vqString key = StringOfBytes(c.key.data(), static_cast<uint32_t>(c.key.size()));
    const vqString value = StringOfBytes(c.value.data(), static_cast<uint32_t>(c.value.size()));
    EXPECT_EQ(0, profile.SetText(key, value));
    EXPECT_EQ(before, ReadWhole(path));
  }
  // Blanks and '#' elsewhere in a value read back whole; without comments nothing is cut.
  for (const char* value :
       {"a b # c", "a#b c", "#a", "C:\\x y #1\\", "", "\ta", "a\tb", "x  y"}) {
    SCOPED_TRACE(value);
    ASSERT_EQ(1, profile.SetText("Name", value));
    vqProfile reread;
    ASSERT_EQ(1, reread.Open(path.c_str()));
    EXPECT_STREQ(value, reread.GetText("Name"));
  }
  vqProfile plain;
  plain.EnableComments(false);
  plain.SetFileName(path.c_str());
  ASSERT_EQ(1, plain.SetText("Name", "a # b"));
  ASSERT_EQ(1, plain.Reload());
  EXPECT_STREQ("a # b", plain.GetText("Name"));
}

// Text after a lone CR (an editor that ends lines with CR alone) or a zero byte is not part of the
// setting, but it is part of the file: rewriting the setting keeps it.
TEST_F(ProfileTest, RewriteKeepsWhatFollowsALoneCarriageReturn) {
  const std::string before = std::string("A=1\rB=2\rC=3\r\nD=4\n") + std::string("E=5\0hidden\n", 12);
  std::string path = Make(before);
  vqProfile profile;
  ASSERT_EQ(1, profile.Open(path.c_str()));
  EXPECT_EQ(1, profile.SetText("A", "9"));
  EXPECT_EQ(1, profile.SetText("E", "8"));
  EXPECT_EQ(1, profile.SetText("D", "7"));
  EXPECT_EQ(std::string("A=9\rB=2\rC=3\r\nD=7\r\n") + std::string("E=8\0hidden\n", 12),
            ReadWhole(path));
  EXPECT_STREQ("9", profile.GetText("A"));
  EXPECT_EQ(nullptr, profile.GetText("B"));
}

// A failure anywhere on the way to the new file leaves the old one whole.
TEST_F(ProfileTest, FailedRewriteLeavesTheFileUnchanged) {
  const std::string before = "Alpha=1\nBeta=2\n" + kLong + "\n";
  struct Case {
    const char* name;
    int64_t writeBudget;
    bool failFsync;
    bool failClose;
  } cases[] = {
      {"disk full at once", 0, false, false},
      {"disk full midway", 9, false, false},
      {"fsync fails", -1, true, false},
      {"close fails", -1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Make(before);
    vqProfile profile;
    ASSERT_EQ(1, profile.Open(path.c_str()));
    {
      FaultySystem faults;
      FaultySystem::writeBudget = c.writeBudget;
      FaultySystem::failFsync = c.failFsync;
      FaultySystem::failClose = c.failClose;
      EXPECT_EQ(0, profile.SetText("Alpha", "changed"));
      EXPECT_EQ(0, profile.SetText("Gamma", "added"));
    }
    EXPECT_EQ(before, ReadWhole(path));
    EXPECT_STREQ("1", profile.GetText("Alpha"));
    EXPECT_TRUE(Leftovers(folder_, path).empty());
  }
}

TEST_F(ProfileTest, RewriteFollowsALinkAndKeepsTheMode) {
  std::filesystem::create_directory(folder_.File("real"));
  std::string target = folder_.File("real/quorin.ini");
  std::string link = folder_.File("link.ini");
  WriteWhole(target, "Mode=1\n");
  std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
  std::filesystem::create_symlink(target, link);
  vqProfile profile;
  ASSERT_EQ(1, profile.Open(link.c_str()));
  EXPECT_EQ(1, profile.SetText("Mode", "2"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ("Mode=2\n", ReadWhole(target));
  EXPECT_EQ(std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read,
            std::filesystem::status(target).permissions());
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(folder_.File("real")),
                              std::filesystem::directory_iterator()));
}

// Random damage to a settings file never makes a write touch another setting: after SetText the
// file reads back as before, with only the key's values changed (or the key added at the end).
TEST_F(ProfileTest, MutatedFilesKeepEverySettingButTheOneWritten) {
  const std::string seed =
      "# c\nWidth=3\r\n  MaxWidth = 4 # t\n\nPath=C:\\d\\\nWidth = 5\nName=a b\n" + kLong;
  std::mt19937 random(::testing::UnitTest::GetInstance()->random_seed());
  const char alphabet[] = "=# \t\r\n\\Wx";
  for (int round = 0; round < 300; ++round) {
    std::string contents = seed;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !contents.empty(); ++e) {
      size_t at = random() % contents.size();
      switch (random() % 3) {
        case 0: contents[at] = alphabet[random() % (sizeof alphabet - 1)]; break;
        case 1: contents.erase(at, 1 + random() % 8); break;
        default: contents.resize(at); break;
      }
    }
    SCOPED_TRACE(contents);
    std::string path = Make(contents);
    vqProfile before;
    ASSERT_EQ(1, before.Open(path.c_str()));
    auto expected = Pairs(before);
    bool had = false;
    for (auto& pair : expected) {
      if (pair.first == "Width") {
        pair.second = "77";
        had = true;
      }
    }
    if (!had) expected.emplace_back("Width", "77");
    ASSERT_NE(0, before.SetText("Width", "77"));
    vqProfile after;
    ASSERT_EQ(1, after.Open(path.c_str()));
    EXPECT_EQ(expected, Pairs(after));
  }
}

}  // namespace

namespace {

// Many keys in one rewrite: matching lines rewritten in place, others added in order, every other
// byte kept; one refused setting leaves the file as it was.
std::vector<vqProfileSetting> Settings(
    std::initializer_list<std::pair<const char*, const char*>> pairs) {
  std::vector<vqProfileSetting> settings;
  for (const auto& [key, value] : pairs) settings.push_back({vqString(key), vqString(value)});
  return settings;
}

TEST_F(ProfileTest, ManyKeysLandTogetherOrNotAtAll) {
  const std::string before =
      "# colours\n"
      "user_bg_col_red=1\n"
      "other = keep me # note\n"
      "  user_bg_col_blue = 3\r\n"
      "tail=x";
  std::string path = Make(before);
  vqProfile profile;
  profile.SetFileName(path.c_str());
  const std::vector<vqProfileSetting> settings = Settings({{"dynamic_bg_col", "1"},
                                                          {"user_bg_col_red", "10"},
                                                          {"user_bg_col_green", "20"},
                                                          {"user_bg_col_blue", "30"}});
  ASSERT_EQ(1, profile.SetTexts(settings.data(), settings.size()));
  EXPECT_EQ(
      "# colours\n"
      "user_bg_col_red=10\n"
      "other = keep me # note\n"
      "  user_bg_col_blue=30\n"
      "tail=x\n"
      "dynamic_bg_col=1\n"
      "user_bg_col_green=20\n",
      ReadWhole(path));
  EXPECT_STREQ("20", profile.GetText("user_bg_col_green"));  // entries reloaded
  EXPECT_TRUE(Leftovers(folder_, path).empty());

  const std::string written = ReadWhole(path);
  const std::vector<vqProfileSetting> refused[] = {
      Settings({{"a", "1"}, {"bad key", "2"}}),
      Settings({{"a", "1"}, {"b", "two\nlines"}}),
      Settings({{"a", "1"}, {"a", "2"}}),
  };
  for (const auto& list : refused) {
    EXPECT_EQ(0, profile.SetTexts(list.data(), list.size())) << list[1].key.c_str();
    EXPECT_EQ(written, ReadWhole(path));
  }
  EXPECT_EQ(0, profile.SetTexts(settings.data(), 0));
  vqProfile missing;
  missing.SetFileName(folder_.File("absent.ini").c_str());
  EXPECT_EQ(0, missing.SetTexts(settings.data(), settings.size()));
}

// Two instances of the program writing keys to one configuration file at the same time: every
// key each wrote is in the file afterwards (without the lock the second rename dropped keys of
// the first writer, read before that writer's rename).
TEST_F(ProfileTest, TwoProcessesWritingOneFileAtOnceKeepEveryKey) {
  constexpr int kKeysPerProcess = 100;
  const std::string path = Make("# shared by two instances\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      close(ready[1]);
      char go = 0;
      (void)!read(ready[0], &go, 1);  // both start together
      vqProfile profile;
      profile.SetFileName(path.c_str());
      int failed = 0;
      for (int i = 0; i < kKeysPerProcess; ++i) {
        const std::string key = "instance" + std::to_string(p) + "_key" + std::to_string(i);
        if (profile.SetText(key.c_str(), std::to_string(i).c_str()) != 1) ++failed;
      }
      _exit(failed == 0 ? 0 : 1);
    }
  }
  close(ready[0]);
  close(ready[1]);  // the readers see the end of the pipe: go
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write reported failure";
  }
  vqProfile read;
  ASSERT_EQ(read.Open(path.c_str()), 1);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kKeysPerProcess; ++i) {
      const std::string key = "instance" + std::to_string(p) + "_key" + std::to_string(i);
      const char* value = read.GetText(key.c_str());
      ASSERT_NE(value, nullptr) << key << " was lost";
      EXPECT_EQ(std::string(value), std::to_string(i));
    }
  }
  EXPECT_TRUE(Leftovers(folder_, path).empty());
}

// Runs one SetText in a child process that is killed at its first write: in the middle of a
// rewrite, after its temporary file was made and before the rename.
void KillWriterMidRewrite(const std::string& path) {
  RunKilledAtFirstWrite([&] {
    vqProfile profile;
    profile.SetFileName(path.c_str());
    (void)profile.SetText("Killed", "never");
  });
}

// A writer killed mid-rewrite leaves its temporary file (a full copy of the settings); the next
// rewrite, holding the file's lock, knows no other writer is under way and removes it. Names that
// only look alike (another file's, another pattern, a person's own copies) are no leftovers of
// this file and stay.
TEST_F(ProfileTest, TheNextRewriteRemovesTheTemporaryFilesOfKilledWriters) {
  const std::string path = Make("Kept=1\n");
  KillWriterMidRewrite(path);
  ASSERT_EQ(Leftovers(folder_, path).size(), 1u) << "the writer did not die mid-rewrite";
  vqProfile first;
  first.SetFileName(path.c_str());
  ASSERT_EQ(first.SetText("First", "1"), 1);
  EXPECT_EQ(Leftovers(folder_, path), std::vector<std::string>{});

  KillWriterMidRewrite(path);
  const std::vector<std::string> alike = {"quorin.ini.~abc",    "quorin.ini.~ABCDEFG",
                                          "quorin.ini.~ABC-EF", "other.ini.~ABCDEF",
                                          "quorin.ini~ABCDEF",  "xquorin.ini.~ABCDEF",
                                          "quorin.ini.~abc123", "quorin.ini.~backup"};
  for (const std::string& name : alike) WriteWhole(folder_.File(name), "not ours");
  std::filesystem::create_directory(folder_.File("quorin.ini.~FOLDER"));

  vqProfile profile;
  profile.SetFileName(path.c_str());
  ASSERT_EQ(profile.SetText("Next", "2"), 1);
  std::vector<std::string> left = Leftovers(folder_, path);
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = alike;
  expected.push_back("quorin.ini.~FOLDER");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(ReadWhole(path), "Kept=1\nFirst=1\nNext=2\n");
}

// The temporary file of a writer that is alive is never taken away: a rewrite that finds the file
// held gives up after its wait without touching it, and the live writer's rename goes through.
TEST_F(ProfileTest, ALiveWritersTemporaryFileIsKept) {
  const std::string path = Make("Kept=1\n");
  // The writer stands still in the middle of its rewrite, holding the lock with its temporary
  // file made.
  WriterHeldAtFirstWrite writer([&] {
    vqProfile profile;
    profile.SetFileName(path.c_str());
    return profile.SetText("Live", "1") == 1;
  });
  ASSERT_TRUE(WaitUntil([&] { return Leftovers(folder_, path).size() == 1; }, 10000));
  const std::vector<std::string> live = Leftovers(folder_, path);

  vqProfile profile;
  profile.SetFileName(path.c_str());
  profile.SetLockWait(100);
  EXPECT_EQ(profile.SetText("Meanwhile", "2"), 0);
  EXPECT_EQ(Leftovers(folder_, path), live);

  ASSERT_TRUE(writer.ReleaseAndSucceeded());  // the live writer goes on
  EXPECT_EQ(ReadWhole(path), "Kept=1\nLive=1\n");
  EXPECT_EQ(Leftovers(folder_, path), std::vector<std::string>{});
}

}  // namespace
