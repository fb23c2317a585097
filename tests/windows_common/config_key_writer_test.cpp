#include "windows_common/config_key_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "support/platform/file_lock.h"
#include "support/platform/monotonic_clock.h"
#include "tests/common/no_file_locks.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"

namespace {

using Kind = RecordingWindows::Kind;

class ConfigKeyWriterTest : public ::testing::Test {
 protected:
  ConfigKeyWriterTest() {
    app.windows = &windows;
    app.statusOutputEnabled = 1;
    app.iniPath = vqString(path.c_str());
  }
  size_t FailureReports() const {
    return windows.CountContaining(Kind::kStatusLine, "Cannot write configuration file " + path);
  }

  ScratchFolder scratch;
  std::string path = scratch.File("quorin.ini");
  RecordingWindows windows;  // outlives `app`
  AppGlobals app;
};

TEST_F(ConfigKeyWriterTest, AMissingFileIsCreatedPrivateAndEveryKindOfValueIsWritten) {
  ConfigKeyWriter writer(app);
  EXPECT_TRUE(writer.WriteText(kKeyScreenName, "alice"));
  struct stat status{};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_TRUE(writer.WriteFlag(kKeyAutoLaunch, true));
  EXPECT_TRUE(writer.WriteFlag(kKeyRememberEncryptionKey, false));
  EXPECT_TRUE(writer.WriteNumber(kKeyChatPort, -12));
  EXPECT_TRUE(writer.WriteText(kKeyScreenName, ""));
  EXPECT_EQ(ReadWhole(path),
            "ScreenName=\nAutoLaunch=TRUE\nRememberEncryptionKey=FALSE\nQuorinPortNumber=-12\n");
  EXPECT_FALSE(writer.Failed());
  EXPECT_EQ(FailureReports(), 0u);
}

TEST_F(ConfigKeyWriterTest, AnExistingFileKeepsItsOtherLines) {
  WriteWhole(path, "# settings\nScreenName=old\nMailServer=mail.example\n");
  ConfigKeyWriter writer(app);
  EXPECT_TRUE(writer.WriteText(kKeyScreenName, "bob"));
  EXPECT_EQ(ReadWhole(path), "# settings\nScreenName=bob\nMailServer=mail.example\n");
}

TEST_F(ConfigKeyWriterTest, FailedWritesLeaveTheFileAndAreReportedOncePerWriter) {
  WriteWhole(path, "ScreenName=old\n");
  {
    ConfigKeyWriter writer(app);
    // Values that would not read back as written are refused.
    EXPECT_FALSE(writer.WriteText(kKeyScreenName, " leading blank"));
    EXPECT_FALSE(writer.WriteText(kKeyScreenName, "Team #2"));
    EXPECT_TRUE(writer.Failed());
    EXPECT_TRUE(writer.WriteText(kKeyMailServer, "ok"));
    EXPECT_TRUE(writer.Failed());
  }
  EXPECT_EQ(ReadWhole(path), "ScreenName=old\nMailServer=ok\n");
  EXPECT_EQ(FailureReports(), 1u);

  // A file that cannot be made: a missing folder.
  app.iniPath = vqString(scratch.File("missing/quorin.ini").c_str());
  ConfigKeyWriter elsewhere(app);
  EXPECT_FALSE(elsewhere.WriteNumber(kKeyChatPort, 7));
  EXPECT_EQ(windows.CountContaining(Kind::kStatusLine, "Cannot write configuration file " +
                                                           scratch.File("missing/quorin.ini")),
            1u);
}

// A list of keys goes in with one rewrite: all of them, or (one refused) none and one report.
TEST_F(ConfigKeyWriterTest, ManySettingsLandTogetherOrNotAtAll) {
  WriteWhole(path, "# keep\nuser_bg_col_red=1\nScreenName=bob\n");
  std::vector<vqProfileSetting> settings;
  settings.push_back({vqString("dynamic_bg_col"), vqString("1")});
  settings.push_back({vqString("user_bg_col_red"), vqString("200")});
  ConfigKeyWriter writer(app);
  EXPECT_TRUE(writer.WriteSettings(settings));
  EXPECT_EQ(ReadWhole(path), "# keep\nuser_bg_col_red=200\nScreenName=bob\ndynamic_bg_col=1\n");

  settings.push_back({vqString("user_font_name"), vqString(" blank first")});
  settings[1].value = vqString("7");
  EXPECT_FALSE(writer.WriteSettings(settings));
  EXPECT_EQ(ReadWhole(path), "# keep\nuser_bg_col_red=200\nScreenName=bob\ndynamic_bg_col=1\n");
  EXPECT_EQ(FailureReports(), 1u);
}

// On a file system without locks (EOPNOTSUPP) every setting is still written, key by key and many
// at once, and the user is told once.
TEST_F(ConfigKeyWriterTest, AFileSystemWithoutLocksKeepsTheSettingsAndIsToldOnce) {
  const NoFileLocks noLocks(EOPNOTSUPP);
  {
    ConfigKeyWriter writer(app);
    EXPECT_TRUE(writer.WriteText(kKeyScreenName, "alice"));
    EXPECT_TRUE(writer.WriteNumber(kKeyChatPort, 2000));
  }
  ConfigKeyWriter another(app);
  std::vector<vqProfileSetting> settings;
  settings.push_back({vqString(kKeyAutoLaunch), vqString("TRUE")});
  settings.push_back({vqString(kKeyEnableAudio), vqString("FALSE")});
  EXPECT_TRUE(another.WriteSettings(settings));
  EXPECT_EQ(ReadWhole(path),
            "ScreenName=alice\nQuorinPortNumber=2000\nAutoLaunch=TRUE\nEnableAudio=FALSE\n");
  EXPECT_GT(NoFileLocks::Refused(), 0);
  EXPECT_EQ(FailureReports(), 0u);
  EXPECT_EQ(windows.CountContaining(Kind::kStatusLine, "File locks are not supported for " + path),
            1u);
}

// A rewrite made elsewhere (a worker's) is told as the writer tells its own writes: a key the file
// cannot hold is a failure, reported; a file system without locks is told once.
TEST_F(ConfigKeyWriterTest, ARewriteMadeElsewhereIsToldAsAWriterTellsItsOwn) {
  const NoFileLocks noLocks(EOPNOTSUPP);
  std::vector<vqProfileSetting> settings;
  settings.push_back({vqString(kKeyScreenName), vqString("alice")});
  settings.push_back({vqString(kKeyReturnEmailAddress), vqString("me #home")});
  const ConfigRewrite rewrite = RewriteConfigFile(vqString(path.c_str()), 0, settings);
  EXPECT_EQ(ReadWhole(path), "ScreenName=alice\n");
  ASSERT_EQ(rewrite.unwritten.size(), 1u);
  EXPECT_EQ(std::string(rewrite.unwritten[0].c_str()), kKeyReturnEmailAddress);
  EXPECT_TRUE(rewrite.withoutLock);
  EXPECT_EQ(windows.CountContaining(Kind::kStatusLine, "File locks are not supported for " + path),
            0u);  // the rewrite itself tells nothing

  TellConfigRewrite(app, rewrite);
  TellConfigRewrite(app, rewrite);
  EXPECT_EQ(FailureReports(), 2u);  // one for each commit told
  EXPECT_EQ(windows.CountContaining(Kind::kStatusLine, "File locks are not supported for " + path),
            1u);
}

// Another instance holds the file for longer than the wait: the writer of one command waits for it
// once; its later writes only try the lock, so five keys cost one wait, not five.
TEST_F(ConfigKeyWriterTest, OneCommandWaitsOnceForAHeldFile) {
  constexpr int kWaitMs = 400;
  WriteWhole(path, "ScreenName=old\n");
  app.waits.configLockWaitMs = kWaitMs;
  FileLock otherInstance;
  ASSERT_EQ(otherInstance.Lock(path.c_str(), FileLockMode::kExclusive, false, 0),
            FileLockResult::kLocked);
  ConfigKeyWriter writer(app);
  const int64_t start = MonotonicClockMs();
  EXPECT_FALSE(writer.WriteText(kKeyScreenName, "alice"));
  for (int key = 0; key < 4; ++key) EXPECT_FALSE(writer.WriteNumber(kKeyChatPort, 2000 + key));
  const int64_t tookMs = MonotonicClockMs() - start;
  EXPECT_GE(tookMs, kWaitMs);
  EXPECT_LT(tookMs, 3 * kWaitMs) << "waited more than once";
  EXPECT_EQ(ReadWhole(path), "ScreenName=old\n");
  EXPECT_EQ(FailureReports(), 1u);

  // A new command waits again, and writes once the file is free.
  otherInstance.Unlock();
  ConfigKeyWriter next(app);
  EXPECT_TRUE(next.WriteText(kKeyScreenName, "bob"));
  EXPECT_EQ(ReadWhole(path), "ScreenName=bob\n");
}

}  // namespace
