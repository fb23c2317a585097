// The commit: what reaches AppGlobals and the configuration file, the credential and banner
// files, and failed key writes.
#include "dialogs/preference_commit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/banner.h"
#include "app/credential_files.h"
#include "app/report.h"
#include "preference_test_helper.h"
#include "support/files/file_utils.h"
#include "support/platform/sys_file_calls.h"

namespace {

using PreferenceCommitTest = PreferenceTest;

TEST_F(PreferenceCommitTest, OnlyChangedKeysAreWrittenAndEveryOtherByteIsKept) {
  const std::string before =
      "# Quorin settings\n"
      "ScreenName=old\n"
      "OtherKey=keep me # with a note\n"
      "\n"
      "EnableAudio=TRUE\n"
      "# last comment\n";
  WriteWhole(IniPath(), before);
  app_->SetShared(app_->screenName, "old");
  PreferenceValues values = Shown();
  values.screenName = "alice";
  values.portText = "2000";
  values.encryptionMode = 3;
  values.logging = !values.logging;

  ASSERT_EQ(Commit(values), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Text(app_->screenName), "alice");
  EXPECT_EQ(app_->chatPort.load(), 2000);
  EXPECT_EQ(app_->encryptionMode.load(), 3);
  EXPECT_EQ(Ini(),
            "# Quorin settings\n"
            "ScreenName=alice\n"
            "OtherKey=keep me # with a note\n"
            "\n"
            "EnableAudio=TRUE\n"
            "# last comment\n"
            "QuorinPortNumber=2000\n"
            "EnableLogging=" +
                std::string(app_->enableLogging.load() ? "TRUE" : "FALSE") +
                "\n"
                "EncryptionMode=3\n");

  // Committing what is shown now writes nothing.
  const std::string after = Ini();
  ASSERT_EQ(Commit(Shown()), 1);
  EXPECT_EQ(Ini(), after);
}

TEST_F(PreferenceCommitTest, TheMailServerTextGivesTheHostAndThePort) {
  struct MailCase {
    const char* text;
    const char* host;
    int port;
    const char* portLine;  // null: the port key is not written
  };
  const MailCase cases[] = {
      {"mail.example.test:587", "mail.example.test", 587, "MailServerPortNumber=587\n"},
      {"host", "host", 25, "MailServerPortNumber=25\n"},
      {"host:", "host", 0, "MailServerPortNumber=0\n"},
      {"a:1:2", "a", 1, "MailServerPortNumber=1\n"},
      {"same:7", "same", 7, nullptr},  // the port already stored is not written again
  };
  for (const MailCase& mail : cases) {
    SCOPED_TRACE(mail.text);
    WriteWhole(IniPath(), "");
    app_->mailServer = "";
    app_->mailPort = std::string(mail.text) == "same:7" ? 7 : 99;
    PreferenceValues values = Shown();
    values.mailServer = mail.text;
    ASSERT_EQ(Commit(values), 1);
    EXPECT_EQ(Text(app_->mailServer), mail.host);
    EXPECT_EQ(app_->mailPort.load(), mail.port);
    const std::string expected =
        std::string(mail.portLine ? mail.portLine : "") + "MailServer=" + mail.host + "\n";
    EXPECT_EQ(Ini(), expected);
  }
}

TEST_F(PreferenceCommitTest, ALongScreenNameIsKeptCutAndWrittenWhole) {
  const std::string name = std::string(253, 'n') + "\xC3\xA9" + std::string(45, 'x');  // 300 bytes
  PreferenceValues values = Shown();
  values.screenName = name.c_str();
  ASSERT_EQ(Commit(values), 1);
  EXPECT_EQ(Text(app_->screenName), std::string(253, 'n'));  // never half a character
  EXPECT_EQ(Ini(), "ScreenName=" + name + "\n");
}

TEST_F(PreferenceCommitTest, RememberFlagsStoreAndRemoveTheCredentialFiles) {
  const std::string mailFile = Text(app_->mailCredentialPath);
  const std::string keyFile = Text(app_->keyFilePath);
  PreferenceValues values = RememberingBoth();
  ASSERT_EQ(Commit(values), 1);
  EXPECT_TRUE(FileExists(mailFile.c_str()));
  EXPECT_TRUE(FileExists(keyFile.c_str()));
  EXPECT_NE(Ini().find("RememberMailUsername=TRUE\n"), std::string::npos);
  EXPECT_NE(Ini().find("RememberEncryptionKey=TRUE\n"), std::string::npos);

  // The next start reads them back.
  app_->SetShared(app_->smtpUserName, "");
  app_->SetShared(app_->smtpPassword, "");
  app_->SetShared(app_->sessionKey, "");
  ASSERT_EQ(LoadMailCredentials(*app_), 1);
  ASSERT_EQ(LoadEncryptionKey(*app_), 1);
  EXPECT_EQ(Text(app_->smtpUserName), "bob");
  EXPECT_EQ(Text(app_->smtpPassword), "mail password");
  EXPECT_EQ(Text(app_->sessionKey), "the new session key");

  // The placeholder keeps the stored password.
  values = Shown();
  ASSERT_EQ(Text(values.mailPassword), "WHE9206598676");
  values.mailUser = "carol";
  ASSERT_EQ(Commit(values), 1);
  EXPECT_EQ(Text(app_->smtpPassword), "mail password");

  // An emptied account goes with its file, as with the flag off.
  values = Shown();
  values.mailUser = "";
  values.mailPassword = "";
  ASSERT_EQ(Commit(values), 1);
  EXPECT_FALSE(FileExists(mailFile.c_str()));
  EXPECT_TRUE(Text(app_->smtpPassword).empty());

  // A removed file is stored again while the flag is on.
  ASSERT_EQ(RemoveFile(keyFile.c_str()), 0);
  values = Shown();
  values.screenName = "anything";
  ASSERT_EQ(Commit(values), 1);
  EXPECT_TRUE(FileExists(keyFile.c_str()));

  values = Shown();
  values.rememberKey = 0;
  ASSERT_EQ(Commit(values), 1);
  EXPECT_FALSE(FileExists(keyFile.c_str()));
  EXPECT_NE(Ini().find("RememberEncryptionKey=FALSE\n"), std::string::npos);  // rewritten
}

// The syncs of the files an Accept writes, by the thread that made them.
struct SyncsByThread {
  static inline std::mutex lock;
  static inline std::vector<std::pair<std::thread::id, std::string>> syncs;
  static int Sync(int fd) {
    char named[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), named, sizeof named - 1);
    if (length > 0) {
      std::lock_guard<std::mutex> hold(lock);
      syncs.emplace_back(std::this_thread::get_id(),
                         std::string(named, static_cast<size_t>(length)));
    }
    return SysFileRealCalls().fsync(fd);
  }
  // The syncs of files whose names hold `name`, made on this thread and on others.
  static std::pair<int, int> Of(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    std::pair<int, int> counts{0, 0};
    for (const auto& [thread, path] : syncs) {
      if (path.find(name) == std::string::npos) continue;
      ++(thread == std::this_thread::get_id() ? counts.first : counts.second);
    }
    return counts;
  }
};

// The key and mail-account files of an Accept are sealed and synced on the worker that writes
// the configuration file, never on the window thread (a sync can take seconds).
TEST_F(PreferenceCommitTest, TheCredentialFilesAreWrittenOnTheWorker) {
  const std::string mailFile = Text(app_->mailCredentialPath);
  const std::string keyFile = Text(app_->keyFilePath);
  PreferenceValues values = RememberingBoth();
  SysFileCalls calls = SysFileRealCalls();
  calls.fsync = &SyncsByThread::Sync;
  SyncsByThread::syncs.clear();
  const SysFileCalls* previous = SysFileSetCalls(&calls);
  const int applied = Commit(values);
  SysFileSetCalls(previous == &SysFileRealCalls() ? nullptr : previous);
  ASSERT_EQ(applied, 1);
  EXPECT_TRUE(FileExists(mailFile.c_str()));
  EXPECT_TRUE(FileExists(keyFile.c_str()));
  for (const char* name : {"spfile.dat", "ekfile.dat", "quorin.ini"}) {
    const auto [here, elsewhere] = SyncsByThread::Of(name);
    EXPECT_EQ(here, 0) << name << " synced on the window thread";
    EXPECT_GE(elsewhere, 1) << name;
  }

  // A store the worker could not make is reported once its outcome is back, as before.
  ASSERT_EQ(RemoveFile(keyFile.c_str()), 0);
  ASSERT_EQ(MakeDirectoryPath(keyFile.c_str()), 0);
  values = Shown();
  values.sessionKey = "another session key";
  ASSERT_EQ(Commit(values), 1);
  EXPECT_EQ(windows_.CountContaining(RecordingWindows::Kind::kStatusLine,
                                     "Cannot write credential file " + keyFile),
            1u);
}

TEST_F(PreferenceCommitTest, ACredentialFileThatCannotBeDeletedIsReportedAndTheCommitGoesOn) {
  // A folder where each file should be: it is never deleted, as a file in a locked folder would
  // not be, and would bring the stored secret back at the next start.
  const std::string mailFile = Text(app_->mailCredentialPath);
  const std::string keyFile = Text(app_->keyFilePath);
  ASSERT_EQ(MakeDirectoryPath(mailFile.c_str()), 0);
  ASSERT_EQ(MakeDirectoryPath(keyFile.c_str()), 0);
  app_->rememberMailUsername = 1;
  app_->rememberEncryptionKey = 1;

  PreferenceValues values = Shown();
  values.rememberMail = 0;
  values.rememberKey = 0;
  values.returnAddress = "me@example.test";
  ASSERT_EQ(Commit(values), 1);
  EXPECT_EQ(Text(app_->returnAddress), "me@example.test");
  EXPECT_EQ(app_->rememberMailUsername.load(), 0);
  EXPECT_EQ(app_->rememberEncryptionKey.load(), 0);
  for (const std::string& path : {mailFile, keyFile}) {
    EXPECT_EQ(windows_.CountContaining(RecordingWindows::Kind::kStatusLine,
                                       "Cannot delete credential file " + path),
              1u)
        << path;
  }

  // Files that can go go without a word.
  ASSERT_EQ(rmdir(mailFile.c_str()), 0);
  ASSERT_EQ(rmdir(keyFile.c_str()), 0);
  WriteWhole(mailFile, "stale");
  WriteWhole(keyFile, "stale");
  windows_.Clear();
  ASSERT_EQ(Commit(Shown()), 1);
  EXPECT_FALSE(FileExists(mailFile.c_str()));
  EXPECT_FALSE(FileExists(keyFile.c_str()));
  EXPECT_EQ(windows_.CountContaining(RecordingWindows::Kind::kStatusLine, "Cannot delete"), 0u);
}

TEST_F(PreferenceCommitTest, TheBannerIsWrittenToItsFileAndReadsBack) {
  PreferenceValues values = Shown();
  values.banner = "Authorised users only\nAll sessions are recorded";
  ASSERT_EQ(Commit(values), 1);
  EXPECT_EQ(ReadWhole(Text(app_->bannerPath)), "Authorised users only\nAll sessions are recorded");
  app_->SetShared(app_->bannerText, "");
  ASSERT_EQ(LoadBanner(*app_, 0), 1);
  EXPECT_EQ(Text(app_->bannerText), "\nAuthorised users only\nAll sessions are recorded\n\n");
}

TEST_F(PreferenceCommitTest, AFailedKeyWriteKeepsTheSettingAndIsToldOncePerCommit) {
  PreferenceValues values = Shown();
  values.returnAddress = "me #home";  // would read back as "me"
  values.portText = "2000";
  ASSERT_EQ(Commit(values), 1);
  EXPECT_EQ(Text(app_->returnAddress), "me #home");
  EXPECT_EQ(app_->chatPort.load(), 2000);
  EXPECT_EQ(Ini(), "QuorinPortNumber=2000\n");
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot write to the " + IniPath() +
                                               " file!\nThese settings are in use but were not "
                                               "saved: ReturnEmailAddress\n"});
  EXPECT_EQ(windows_.CountContaining(RecordingWindows::Kind::kStatusLine,
                                     "Cannot write configuration file " + IniPath()),
            1u);
}

// A save that failed (the folder of the configuration file removed) can be made again: the
// settings it could not write stay changed for the panel, and the next commit, of what the panel
// shows then, writes them and stores the key file, once the folder is back.
TEST_F(PreferenceCommitTest, SettingsASaveCouldNotWriteAreWrittenByTheNextCommit) {
  const std::string keyFile = Text(app_->keyFilePath);
  app_->rememberEncryptionKey = 0;
  PreferenceValues values = Shown();
  values.screenName = "alice";
  values.portText = "2000";
  values.rememberKey = 1;
  values.sessionKey = "the new session key";
  std::filesystem::remove_all(Text(app_->appDataFolder));
  ASSERT_EQ(Commit(values), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(PreferencesModified(*app_, Shown()), 1);

  ASSERT_EQ(MakeDirectoryPath(app_->appDataFolder.c_str()), 0);
  ASSERT_EQ(Commit(Shown()), 1);
  EXPECT_EQ(Boxes().size(), 1u);  // no second box
  EXPECT_EQ(Ini(), "ScreenName=alice\nQuorinPortNumber=2000\nRememberEncryptionKey=TRUE\n");
  EXPECT_TRUE(FileExists(keyFile.c_str()));
  EXPECT_EQ(PreferencesModified(*app_, Shown()), 0);
  // Nothing is left to write again.
  const std::string written = Ini();
  ASSERT_EQ(Commit(Shown()), 1);
  EXPECT_EQ(Ini(), written);
}

// Switching logging on or off acts at once: the next report reaches the log, or no longer does.
TEST_F(PreferenceCommitTest, SwitchingLoggingActsOnTheNextReport) {
  ASSERT_EQ(app_->enableLogging.load(), 0);
  const std::string logPath = Text(app_->logPath);
  // Writes the held pieces out and reads the whole log.
  auto logText = [&] {
    app_->OpenLog(vqString(app_->logPath));
    return FileExists(logPath.c_str()) ? ReadWhole(logPath) : std::string();
  };

  PreferenceValues values = Shown();
  values.logging = 1;
  ASSERT_EQ(Commit(values), 1);
  Report(*app_, 0, "reported with logging on");
  EXPECT_NE(logText().find("reported with logging on"), std::string::npos);

  values = Shown();
  values.logging = 0;
  ASSERT_EQ(Commit(values), 1);
  Report(*app_, 0, "reported with logging off");
  const std::string log = logText();
  EXPECT_NE(log.find("reported with logging on"), std::string::npos);
  EXPECT_EQ(log.find("reported with logging off"), std::string::npos);
  EXPECT_NE(Ini().find("EnableLogging=FALSE"), std::string::npos);
}

TEST_F(PreferenceCommitTest, AMissingConfigurationFileIsMadePrivate) {
  ASSERT_EQ(RemoveFile(IniPath().c_str()), 0);
  PreferenceValues values = Shown();
  values.returnAddress = "me@example.test";
  ASSERT_EQ(Commit(values), 1);
  EXPECT_EQ(Ini(), "ReturnEmailAddress=me@example.test\n");
  EXPECT_EQ(ModeBits(IniPath()), 0600u);
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
