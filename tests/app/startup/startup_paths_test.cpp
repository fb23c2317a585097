// Which configuration file start-up reads and which it makes, and where the program's folder is.
#include <filesystem>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "startup_fixture.h"
#include "support/files/profile.h"

namespace {

namespace fs = std::filesystem;

struct ConfigPathCase {
  const char* name;
  std::vector<std::string> arguments;  // "@" at the front stands for the root
  std::optional<std::string> quorin;   // the QUORIN variable, "@" likewise
  std::string expectedPath;            // "@" likewise; "DEFAULT" the default file
  std::string expectedScreenName;      // the file read names itself here; "Quorin": none was
  bool fileAfter;                      // whether the expected file exists afterwards
};

// Cases print by their names.
void PrintTo(const ConfigPathCase& c, std::ostream* out) { *out << c.name; }

// Each candidate file names itself as the screen name, so the one read shows.
const std::vector<std::pair<std::string, std::string>> kCandidateFiles = {
    {"start/arg.ini", "arg"},
    {"abs.ini", "abs"},
    {"env.ini", "env"},
    {"start/env-relative.ini", "env-relative"},
};

const ConfigPathCase kConfigPathCases[] = {
    {"the one argument wins over QUORIN", {"@/abs.ini"}, "@/env.ini", "@/abs.ini", "abs", true},
    {"a relative argument is taken from the start folder", {"arg.ini"}, "@/env.ini",
     "@/start/arg.ini", "arg", true},
    {"two arguments leave it to QUORIN", {"@/abs.ini", "@/start/arg.ini"}, "@/env.ini",
     "@/env.ini", "env", true},
    {"a relative QUORIN is taken from the start folder", {}, "env-relative.ini",
     "@/start/env-relative.ini", "env-relative", true},
    {"neither gives the default, made empty", {}, std::nullopt, "DEFAULT", "Quorin", true},
    {"an empty QUORIN counts as unset", {}, "", "DEFAULT", "Quorin", true},
    {"QUORIN naming a missing file makes it empty", {}, "@/new.ini", "@/new.ini", "Quorin",
     true},
    {"a missing argued file is not made", {"@/missing.ini"}, std::nullopt, "@/missing.ini",
     "Quorin", false},
    {"with two arguments a missing default is not made", {"a", "b"}, std::nullopt, "DEFAULT",
     "Quorin", false},
    {"one trailing separator is removed", {"@/abs.ini/"}, std::nullopt, "@/abs.ini", "abs", true},
    {"only one", {"@/abs.ini//"}, std::nullopt, "@/abs.ini/", "Quorin", false},
};

class ConfigPathTest : public StartupTest,
                       public ::testing::WithParamInterface<ConfigPathCase> {
 protected:
  std::string Expand(const std::string& text) const {
    if (text == "DEFAULT") return DefaultIni();
    return !text.empty() && text[0] == '@' ? root_ + text.substr(1) : text;
  }
};

TEST_P(ConfigPathTest, ChoosesReadsAndMakesTheRightFile) {
  const ConfigPathCase& c = GetParam();
  for (const auto& [file, name] : kCandidateFiles) WriteWhole(At(file), "ScreenName=" + name + "\n");
  if (c.quorin) environment_.Set("QUORIN", Expand(*c.quorin));
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) arguments.push_back(Expand(argument));

  std::unique_ptr<AppGlobals> app = Start(arguments);
  ASSERT_NE(app, nullptr);
  const std::string expected = Expand(c.expectedPath);
  EXPECT_EQ(Text(app->iniPath), expected);
  EXPECT_EQ(Text(app->screenName), c.expectedScreenName);
  EXPECT_EQ(fs::is_regular_file(expected), c.fileAfter);
  if (expected != DefaultIni()) {
    EXPECT_FALSE(fs::exists(DefaultIni()));
  }
  // Whatever the file, the folder tree and the lists are made.
  EXPECT_TRUE(fs::is_regular_file(AppData() + "/database/prevconn_db.ihd"));
  EXPECT_NE(app->inviteDb, nullptr);
  // A file start-up made is empty and private; the others are as the test wrote them.
  for (const auto& [file, name] : kCandidateFiles) {
    EXPECT_EQ(ReadWhole(At(file)), "ScreenName=" + name + "\n") << file;
  }
  if (c.fileAfter && c.expectedScreenName == "Quorin") {
    EXPECT_EQ(fs::file_size(expected), 0u);
    EXPECT_EQ(ModeOf(expected), 0600);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigPathTest, ::testing::ValuesIn(kConfigPathCases),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(StartupTest, TheDefaultFileIsWrittenToByTheNextWriterOfAKey) {
  ASSERT_NE(Start(), nullptr);
  vqProfile writer;
  writer.SetFileName(DefaultIni().c_str());
  ASSERT_EQ(writer.SetText("ScreenName", "Grace"), 1);
  std::unique_ptr<AppGlobals> app = Start();
  EXPECT_EQ(Text(app->screenName), "Grace");
}

TEST_F(StartupTest, AFileThatCannotBeReadIsNeverEmptiedNorALinkFollowed) {
  fs::create_directories(AppData());
  // Too large to be read as a configuration file: the defaults stand, the file stays whole.
  const std::string large(kProfileMaxFileBytes + 1, '#');
  WriteWhole(DefaultIni(), large);
  std::unique_ptr<AppGlobals> app = Start();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(Text(app->screenName), "Quorin");
  EXPECT_EQ(ReadWhole(DefaultIni()), large);
  app.reset();

  // A link in the file's place that points nowhere: the empty file is not made at its target.
  fs::remove(DefaultIni());
  fs::create_symlink(At("elsewhere/target.ini"), DefaultIni());
  fs::create_directory(At("elsewhere"));
  app = Start();
  ASSERT_NE(app, nullptr);
  EXPECT_FALSE(fs::exists(At("elsewhere/target.ini")));
  EXPECT_TRUE(fs::is_symlink(DefaultIni()));
}

struct ProgramFolderCase {
  const char* name;
  std::string executable;  // "@" stands for the root
  std::string expectedFolder;
};

// Cases print by their names.
void PrintTo(const ProgramFolderCase& c, std::ostream* out) { *out << c.name; }

const ProgramFolderCase kProgramFolderCases[] = {
    {"the executable's folder", "@/bin/quorin", "@/bin"},
    {"the start folder when the executable is unknown", "", "@/start"},
    {"the start folder when the path names no folder", "quorin", "@/start"},
    {"the root folder", "/quorin", "/"},
};

class ProgramFolderTest : public StartupTest,
                          public ::testing::WithParamInterface<ProgramFolderCase> {};

TEST_P(ProgramFolderTest, IsTheWorkingFolderAndHoldsTheHelpAndTheSound) {
  const ProgramFolderCase& c = GetParam();
  auto expand = [this](const std::string& text) {
    return !text.empty() && text[0] == '@' ? root_ + text.substr(1) : text;
  };
  const std::string folder = expand(c.expectedFolder);
  const std::vector<std::string> programFiles = folder == "/" ? std::vector<std::string>()
                                                               : TreeBelow(folder);
  std::unique_ptr<AppGlobals> app = StartWith({}, At("start"), expand(c.executable));
  ASSERT_NE(app, nullptr);
  const std::string prefix = folder == "/" ? "" : folder;
  EXPECT_EQ(Text(app->programFolder), folder);
  EXPECT_EQ(Text(app->programPath), folder);
  EXPECT_EQ(fs::current_path().string(), folder);
  EXPECT_EQ(Text(app->helpFile), prefix + "/docs/index.htm");
  EXPECT_EQ(Text(app->audioFile), "\"" + prefix + "/activity.wav\"");
  // Nothing is written to the program's folder.
  if (folder != "/") {
    EXPECT_EQ(TreeBelow(folder), programFiles);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFolderTest, ::testing::ValuesIn(kProgramFolderCases),
                         [](const auto& info) { return CaseName(info.param.name); });

}  // namespace
