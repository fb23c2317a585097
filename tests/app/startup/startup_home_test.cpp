// Start-up in an odd environment: HOME unset or relative, no home at all, paths in the
// configuration file that are not absolute, and values start-up cannot use. Whatever it meets,
// every path it keeps is absolute and nothing lands in the working or the program's folder.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/banner.h"
#include "startup_fixture.h"
#include "support/files/profile.h"
#include "tests/common/run_as_nobody.h"

namespace {

namespace fs = std::filesystem;

// Every path member start-up leaves.
const struct {
  const char* name;
  vqString AppGlobals::*member;
} kPathMembers[] = {
    {"iniPath", &AppGlobals::iniPath},
    {"appDataFolder", &AppGlobals::appDataFolder},
    {"userFolder", &AppGlobals::userFolder},
    {"baseFolder", &AppGlobals::baseFolder},
    {"downloadsFolder", &AppGlobals::downloadsFolder},
    {"databaseFolder", &AppGlobals::databaseFolder},
    {"logFolder", &AppGlobals::logFolder},
    {"configFolder", &AppGlobals::configFolder},
    {"logPath", &AppGlobals::logPath},
    {"prevConnDbPath", &AppGlobals::prevConnDbPath},
    {"inviteDbPath", &AppGlobals::inviteDbPath},
    {"bannerPath", &AppGlobals::bannerPath},
    {"keyFilePath", &AppGlobals::keyFilePath},
    {"mailCredentialPath", &AppGlobals::mailCredentialPath},
    {"roomCredentialPath", &AppGlobals::roomCredentialPath},
};

class StartupHomeTest : public StartupTest {
 protected:
  // HOME as `home` (null: unset), the account's home at root/account.
  void WithoutHome(const char* home = nullptr) {
    if (home == nullptr) {
      environment_.Unset("HOME");
    } else {
      environment_.Set("HOME", home);
    }
    fs::create_directory(At("account"));
    environment_.SetAccountHome(At("account"));
  }
};

// The first start with HOME unset (or relative) puts everything below the account's home, makes
// the configuration file (in its new folder), and keeps what that run writes; a later change of
// the working folder (File > Save once moved it) changes nowhere a file goes.
TEST_F(StartupHomeTest, WithoutAnAbsoluteHomeTheAccountsHomeHoldsEveryFile) {
  for (const char* home : {static_cast<const char*>(nullptr), "relative/home", ""}) {
    SCOPED_TRACE(home == nullptr ? "HOME unset" : home);
    fs::remove_all(At("account"));
    WithoutHome(home);
    std::unique_ptr<AppGlobals> app = Start();
    ASSERT_NE(app, nullptr);
    const std::string account = At("account/");
    for (const auto& path : kPathMembers) {
      EXPECT_EQ(Text((*app).*path.member).rfind(account, 0), 0u)
          << path.name << " = " << Text((*app).*path.member);
    }
    const std::string ini = At("account/.config/Quorin/quorin.ini");
    EXPECT_EQ(Text(app->iniPath), ini);
    EXPECT_TRUE(fs::is_regular_file(ini)) << "the first run's settings would be lost";

    fs::current_path(At("start"));
    vqProfile writer;
    writer.SetFileName(app->iniPath.c_str());
    ASSERT_EQ(writer.SetText("ScreenName", "Ann"), 1);
    app->SetShared(app->bannerText, "our own banner\n");
    ASSERT_EQ(WriteBanner(*app), 1);
    EXPECT_EQ(ReadWhole(At("account/.config/Quorin/config/warning.txt")), "our own banner\n");
    app.reset();

    EXPECT_TRUE(TreeBelow(At("start")).empty()) << "a file landed in the start folder";
    EXPECT_EQ(TreeBelow(At("bin")), std::vector<std::string>{"quorin"});
    app = Start();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(Text(app->screenName), "Ann");
  }
}

TEST_F(StartupHomeTest, WithoutAnyHomeStartUpRefusesAndWritesNothing) {
  environment_.Unset("HOME");
  vqString refusal;
  std::vector<const char*> argv = {"quorin", nullptr};
  const StartupInputs inputs{environment_, vqString(At("bin/quorin").c_str()),
                             vqString(At("start").c_str())};
  EXPECT_EQ(InitApplication(1, argv.data(), inputs, print_, &refusal), nullptr);
  EXPECT_STREQ(refusal.c_str(), kNoHomeText);
  // A relative configuration file whose start folder is unknown names no file either.
  std::vector<const char*> relative = {"quorin", "mine.ini", nullptr};
  const StartupInputs noStart{environment_, vqString(At("bin/quorin").c_str()), vqString()};
  WithoutHome();
  EXPECT_EQ(InitApplication(2, relative.data(), noStart, print_, &refusal), nullptr);
  EXPECT_EQ(Text(refusal), std::string(kRelativeConfigurationText) + "mine.ini");
  EXPECT_TRUE(TreeBelow(At("start")).empty());
  EXPECT_EQ(TreeBelow(At("bin")), std::vector<std::string>{"quorin"});
}

// The whole program's start-up in a process of its own with HOME unset, as an account whose home
// cannot be made (nobody's is /nonexistent): it refuses, and neither the folder it was started
// in nor its own folder gets a file.
TEST_F(StartupHomeTest, TheProgramsOwnStartUpWithHomeUnsetRefusesForAnAccountWithoutAHome) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run as an account without a home";
  ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
  ASSERT_EQ(chmod(At("start").c_str(), 0777), 0);
  const std::string start = At("start");
  const std::vector<std::string> programFolder =
      TreeBelow(fs::path(fs::read_symlink("/proc/self/exe")).parent_path().string());
  EXPECT_TRUE(RunAsNobody([&start] {
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    if (chdir(start.c_str()) != 0) return false;
    std::vector<const char*> argv = {"quorin", nullptr};
    vqString refusal;
    const AppGlobals* app = InitApplication(1, argv.data(), &refusal);
    return app == nullptr && Text(refusal) == kNoFolderText;
  }));
  EXPECT_TRUE(TreeBelow(start).empty());
  EXPECT_EQ(TreeBelow(fs::path(fs::read_symlink("/proc/self/exe")).parent_path().string()),
            programFolder);
}

// Paths in the configuration file that are not absolute: list and upload paths are taken below
// the profile folder, the help page and the sound below the program's folder; a relative profile
// folder is refused with a notice, which the log shows.
TEST_F(StartupHomeTest, RelativePathsFromTheFileAreAnchoredOrRefused) {
  fs::create_directories(At("home/.config/Quorin/lists"));
  fs::create_directories(At("home/.config/Quorin/uploads"));
  WriteWhole(DefaultIni(),
             "ProfileDirectory=relative/profile\n"
             "PreviousConnectionsDB=lists/prev.ihd\n"
             "InvitationDB=lists/mail.ihd\n"
             "upload_dir=uploads\n"
             "AudioFile=sounds/ring.wav\n"
             "HelpFileName=docs/other.htm\n"
             "EnableLogging=TRUE\n");
  std::unique_ptr<AppGlobals> app = Start();
  ASSERT_NE(app, nullptr);
  const std::string base = AppData();
  EXPECT_EQ(Text(app->baseFolder), base);
  EXPECT_EQ(Text(app->prevConnDbPath), base + "/lists/prev.ihd");
  EXPECT_EQ(Text(app->inviteDbPath), base + "/lists/mail.ihd");
  EXPECT_EQ(Text(app->uploadDir), base + "/uploads");
  EXPECT_EQ(Text(app->audioFile), "\"" + At("bin/sounds/ring.wav") + "\"");
  EXPECT_EQ(Text(app->helpFile), At("bin/docs/other.htm"));
  EXPECT_TRUE(fs::is_regular_file(base + "/lists/prev.ihd"));
  EXPECT_FALSE(fs::exists(At("bin/relative")));
  EXPECT_FALSE(fs::exists(At("bin/lists")));
  app.reset();
  const std::string log = ReadWhole(AppData() + "/log/quorin.log");
  EXPECT_NE(log.find(": Cannot use ProfileDirectory=relative/profile: it is not an absolute "
                     "folder\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(": " + base + " is used instead"), std::string::npos) << log;
}

}  // namespace
