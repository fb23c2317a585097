/*
 * Checks the values AppGlobals holds after SetDefaults, and how its folders, file paths and global
 * pointer behave afterwards. The fixture enters a fresh scratch folder before it calls
 * SetDefaults, because some text defaults derive from the working folder. Two tables pair a
 * pointer to member with an expected value, and one loop per table reads the members through those
 * pointers; defaults of other shapes are compared one by one. The later tests disturb the state
 * first: they change members and reset, move the base folder, delete the working folder, or
 * destroy objects while the global pointer is set.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/app_globals.h"
#include "app/log_file.h"
#include "tests/common/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs SetDefaults with a scratch folder as the working folder, so that the derived paths are
// known; puts the old working folder back.
class AppDefaultsTest : public ::testing::Test {
 protected:
  // The order matters: the old folder is saved, the scratch folder is entered, and SetDefaults
  // runs last, so that it sees the scratch folder as the working folder.
  void SetUp() override {
    before_ = fs::current_path();
    fs::current_path(scratch_.Path());
    // Canonical form resolves symbolic links, as the system does when it reports the working
    // folder; otherwise the expected prefix could differ in spelling from the real one.
    folder_ = fs::canonical(scratch_.Path()).string();
    app_.SetDefaults();
  }
  // gtest calls this even after a failed assertion, and before the members are destroyed, so the
  // process has left the scratch folder by the time scratch_ goes away.
  void TearDown() override { fs::current_path(before_); }

  // Declared first, so it is destroyed after app_, through which one test opens a log file inside
  // this folder.
  ScratchFolder scratch_;
  // The resolved scratch path, which replaces "@" in the expected texts.
  std::string folder_;
  AppGlobals app_;

 private:
  // The working folder belongs to the whole process, so a folder left changed would reach the
  // tests that run next.
  fs::path before_;
};

// One expected number. A pointer to member needs no object, so the table can be constant and the
// loop applies each row to the app_ of the running test.
struct IntDefault {
  const char* name;
  // Fits members of exactly this type; numbers inside nested objects, such as the locks, cannot
  // have a row.
  std::atomic<int> AppGlobals::*member;
  int value;
};

// Flags are stored as 0 or 1 and the separator as its character code, so one integer comparison
// serves each row. A setting and its default are separate members: chatPort and defaultChatPort
// both expect 59152, and a new default port means editing both rows. Nothing here notices a member
// without a row, so a new number has to be added by hand.
const IntDefault kIntDefaults[] = {
    {"authTimeout", &AppGlobals::authTimeout, 300},
    {"rememberProgramSettings", &AppGlobals::rememberProgramSettings, 0},
    {"rememberFrameSize", &AppGlobals::rememberFrameSize, 0},
    {"viewStatusWindow", &AppGlobals::viewStatusWindow, 1},
    {"viewRowLabels", &AppGlobals::viewRowLabels, 0},
    {"viewColLabels", &AppGlobals::viewColLabels, 1},
    {"viewToolBar", &AppGlobals::viewToolBar, 1},
    {"toolBarHorizontal", &AppGlobals::toolBarHorizontal, 1},
    {"enableLogging", &AppGlobals::enableLogging, 0},
    {"frameHeight", &AppGlobals::frameHeight, 475},
    {"frameWidth", &AppGlobals::frameWidth, 550},
    {"frameX", &AppGlobals::frameX, 0},
    {"frameY", &AppGlobals::frameY, 0},
    {"splitterPosition", &AppGlobals::splitterPosition, 150},
    {"encryptionMode", &AppGlobals::encryptionMode, 1},
    {"defaultEncryptionMode", &AppGlobals::defaultEncryptionMode, 1},
    {"compressionLevel", &AppGlobals::compressionLevel, 6},
    {"chatPort", &AppGlobals::chatPort, 59152},
    {"defaultChatPort", &AppGlobals::defaultChatPort, 59152},
    {"connectedClients", &AppGlobals::connectedClients, 0},
    {"hosting", &AppGlobals::hosting, 0},
    {"connected", &AppGlobals::connected, 0},
    {"chatRoomMode", &AppGlobals::chatRoomMode, 0},
    {"sessionTimeout", &AppGlobals::sessionTimeout, 300},
    {"chatPanelFlag", &AppGlobals::chatPanelFlag, 0},
    {"mailPort", &AppGlobals::mailPort, 25},
    {"enableAudio", &AppGlobals::enableAudio, 1},
    {"rememberEncryptionKey", &AppGlobals::rememberEncryptionKey, 1},
    {"rememberMailUsername", &AppGlobals::rememberMailUsername, 1},
    {"autoLaunch", &AppGlobals::autoLaunch, 1},
    {"chatPanelOption", &AppGlobals::chatPanelOption, 1},
    {"roomPort", &AppGlobals::roomPort, 49152},
    {"rememberRoomUsername", &AppGlobals::rememberRoomUsername, 1},
    {"roomStatsPending", &AppGlobals::roomStatsPending, 0},
    {"smtpAuth", &AppGlobals::smtpAuth, 0},
    {"smtpTimeout", &AppGlobals::smtpTimeout, 300},
    {"receiveThreadRunning", &AppGlobals::receiveThreadRunning, 1},
    {"transferWaitState", &AppGlobals::transferWaitState, 0},
    {"uploadMustWait", &AppGlobals::uploadMustWait, 1},
    {"allowUploads", &AppGlobals::allowUploads, 1},
    {"transferActive", &AppGlobals::transferActive, 0},
    {"transferState", &AppGlobals::transferState, 0},
    {"transferTimeout", &AppGlobals::transferTimeout, 300},
    {"transferStatusBusy", &AppGlobals::transferStatusBusy, 0},
    {"transferStatusWaitLimit", &AppGlobals::transferStatusWaitLimit, 255},
    {"pathSeparatorChar", &AppGlobals::pathSeparatorChar, '/'},
    {"userFontSet", &AppGlobals::userFontSet, 0},
    {"statusOutputEnabled", &AppGlobals::statusOutputEnabled, 1},
    {"logNoFlush", &AppGlobals::logNoFlush, 0},
    {"logCacheSlots", &AppGlobals::logCacheSlots, 1},
    {"allowViewableKey", &AppGlobals::allowViewableKey, 1},
};

TEST_F(AppDefaultsTest, Numbers) {
  for (const IntDefault& row : kIntDefaults) {
    // The parentheses are required, because a call binds tighter than the pointer-to-member
    // operator. EXPECT lets the loop go on, so one run names every wrong default.
    EXPECT_EQ((app_.*row.member).load(), row.value) << row.name;
  }
  // The locks are nested objects, out of reach for the table. Their 0 and 255 match the rows for
  // transferStatusBusy and transferStatusWaitLimit.
  EXPECT_EQ(app_.statusLock.busy.load(), 0);
  EXPECT_EQ(app_.statusLock.waitLimit.load(), 255);
  EXPECT_EQ(app_.logLock.busy.load(), 0);
  EXPECT_EQ(app_.logLock.waitLimit.load(), 255);
}

struct TextDefault {
  const char* name;
  vqString AppGlobals::*member;
  std::string value;  // "@" stands for the working folder
};

// Replaces "@" only at the start: searching backwards from position 0 can match nowhere else. With
// the folder "/tmp/s", "@/quorin.ini" becomes "/tmp/s/quorin.ini" and a lone "@" becomes "/tmp/s".
// The contact address, with its sign in the middle, comes back unchanged.
std::string Expand(const std::string& pattern, const std::string& folder) {
  return pattern.rfind("@", 0) == 0 ? folder + pattern.substr(1) : pattern;
}

// Two roots appear here: "@" rows follow the working folder, while "/quorin" rows follow the fixed
// base folder. Full paths repeat other rows, for example prevConnDbPath is databaseFolder, a slash
// and prevConnDbName, so a changed folder or name must be changed in the path rows too.
const TextDefault kTextDefaults[] = {
    {"baseFolder", &AppGlobals::baseFolder, "/quorin"},
    {"programFolder", &AppGlobals::programFolder, "@"},
    {"iniPath", &AppGlobals::iniPath, "@/quorin.ini"},
    {"logPath", &AppGlobals::logPath, "/quorin/log/quorin.log"},
    {"iniVariableName", &AppGlobals::iniVariableName, "QUORIN"},
    {"helpFile", &AppGlobals::helpFile, "index"},
    {"helpFileExtension", &AppGlobals::helpFileExtension, ".htm"},
    {"bannerPath", &AppGlobals::bannerPath, "/quorin/config/warning.txt"},
    {"lastReceivedFile", &AppGlobals::lastReceivedFile, ""},
    {"uploadDir", &AppGlobals::uploadDir, ""},
    {"downloadsFolder", &AppGlobals::downloadsFolder, "/quorin/downloads"},
    {"databaseFolder", &AppGlobals::databaseFolder, "/quorin/database"},
    {"logFolder", &AppGlobals::logFolder, "/quorin/log"},
    {"configFolder", &AppGlobals::configFolder, "/quorin/config"},
    {"mailCredentialPath", &AppGlobals::mailCredentialPath, "@/spfile.dat"},
    {"keyFilePath", &AppGlobals::keyFilePath, "@/ekfile.dat"},
    {"roomCredentialPath", &AppGlobals::roomCredentialPath, "@/crfile.dat"},
    {"appDataFolder", &AppGlobals::appDataFolder, "Quorin"},
    {"userFolder", &AppGlobals::userFolder, "Quorin"},
    {"iniFileName", &AppGlobals::iniFileName, "quorin.ini"},
    {"defaultHelpFile", &AppGlobals::defaultHelpFile, "index"},
    {"printDocumentName", &AppGlobals::printDocumentName, "Quorin Session"},
    {"sessionServerText", &AppGlobals::sessionServerText, ""},
    {"sessionStartText", &AppGlobals::sessionStartText, ""},
    {"localHostName", &AppGlobals::localHostName, ""},
    {"localHostAddress", &AppGlobals::localHostAddress, ""},
    {"sessionKey", &AppGlobals::sessionKey, "rt_QZ-83B14"},
    {"defaultSessionKey", &AppGlobals::defaultSessionKey, "rt_QZ-83B14"},
    {"portRangeText", &AppGlobals::portRangeText, "Valid Range = 1025 through 65534"},
    {"keyRangeText", &AppGlobals::keyRangeText, "Valid Key = 8 to 128 characters"},
    {"serverAddress", &AppGlobals::serverAddress, ""},
    {"bannerText", &AppGlobals::bannerText, ""},
    {"peerAddress", &AppGlobals::peerAddress, ""},
    {"screenName", &AppGlobals::screenName, "Quorin"},
    {"localIdentity", &AppGlobals::localIdentity, ""},
    {"mailServer", &AppGlobals::mailServer, ""},
    {"returnAddress", &AppGlobals::returnAddress, ""},
    {"inviteRecipient", &AppGlobals::inviteRecipient, ""},
    {"inviteSubject", &AppGlobals::inviteSubject, "Quorin Invitation"},
    {"inviteBody", &AppGlobals::inviteBody, ""},
    {"audioFile", &AppGlobals::audioFile, "activity.wav"},
    {"saveFileName", &AppGlobals::saveFileName, "quorin.txt"},
    {"saveFilePath", &AppGlobals::saveFilePath, ""},
    {"userIpAddress", &AppGlobals::userIpAddress, ""},
    {"publicAddress", &AppGlobals::publicAddress, ""},
    {"privateAddress", &AppGlobals::privateAddress, ""},
    {"roomServer", &AppGlobals::roomServer, ""},
    {"roomServerName", &AppGlobals::roomServerName, ""},
    {"roomUserName", &AppGlobals::roomUserName, ""},
    {"roomStatsText", &AppGlobals::roomStatsText, ""},
    {"smtpUserName", &AppGlobals::smtpUserName, ""},
    {"smtpPassword", &AppGlobals::smtpPassword, ""},
    {"prevConnDbName", &AppGlobals::prevConnDbName, "prevconn_db.ihd"},
    {"inviteDbName", &AppGlobals::inviteDbName, "maillist_db.ihx"},
    {"prevConnDbPath", &AppGlobals::prevConnDbPath, "/quorin/database/prevconn_db.ihd"},
    {"inviteDbPath", &AppGlobals::inviteDbPath, "/quorin/database/maillist_db.ihx"},
    {"dataFileExtension", &AppGlobals::dataFileExtension, ".ihd"},
    {"indexFileExtension", &AppGlobals::indexFileExtension, ".ihx"},
    {"productName", &AppGlobals::productName, "Quorin"},
    {"productVersion", &AppGlobals::productVersion, "7.40"},
    {"platformText", &AppGlobals::platformText, "Linux (GTK)"},
    {"makerName", &AppGlobals::makerName, "Varek"},
    {"homePage", &AppGlobals::homePage, "https://quorin.example/"},
    {"contactAddress", &AppGlobals::contactAddress, "support@quorin.example"},
    {"webBrowser", &AppGlobals::webBrowser, "Windows default application"},
    {"mailClient", &AppGlobals::mailClient, "Windows default application"},
    {"helpLauncher", &AppGlobals::helpLauncher, "Windows default application"},
    {"fileManager", &AppGlobals::fileManager, "Windows default application"},
    {"pathSeparator", &AppGlobals::pathSeparator, "/"},
    {"programPath", &AppGlobals::programPath, ""},
};

TEST_F(AppDefaultsTest, Texts) {
  for (const TextDefault& row : kTextDefaults) {
    // Expansion waits until here because the table is built before main, while folder_ is known
    // only once SetUp has run.
    EXPECT_EQ(std::string((app_.*row.member).c_str()), Expand(row.value, folder_)) << row.name;
  }
  for (const vqString& application : app_.defaultApplications) {
    EXPECT_STREQ(application.c_str(), "Windows default application");
  }
}

TEST_F(AppDefaultsTest, SecretsBuffersAndRecords) {
  // Three different pass phrases of the lengths the credential files were made with.
  EXPECT_EQ(app_.keyFilePassPhrase.Length(), 22u);
  EXPECT_EQ(app_.roomCredentialPassPhrase.Length(), 28u);
  EXPECT_EQ(app_.mailCredentialPassPhrase.Length(), 22u);
  // Both phrases have 22 characters, so only this comparison tells them apart. The room and mail
  // phrases need none, since lengths 28 and 22 already differ.
  EXPECT_NE(app_.keyFilePassPhrase, app_.mailCredentialPassPhrase);
  EXPECT_NE(app_.keyFilePassPhrase, app_.roomCredentialPassPhrase);
  // Eleven characters lie within the 8 to 128 that the keyRangeText default announces.
  EXPECT_EQ(app_.defaultSessionKey.Length(), 11u);

  EXPECT_EQ(app_.roomPassword.Length(), 0u);
  EXPECT_TRUE(app_.uploadList.empty());
  EXPECT_EQ(app_.roomPacket[0], 1);
  EXPECT_EQ(app_.roomPacket[1], 0);
  EXPECT_EQ(app_.roomPacket[2], 110);
  // Starts at 3 because the first three bytes were checked above. ASSERT ends the test at the
  // first wrong byte instead of reporting the rest of the packet one by one.
  for (int i = 3; i < kRoomPacketSize; ++i) ASSERT_EQ(app_.roomPacket[i], 0) << i;

  // The mode is already set although the cipher has not been started.
  EXPECT_FALSE(app_.fileCipher.IsStarted());
  EXPECT_EQ(app_.fileCipher.mode, 3);
  EXPECT_EQ(app_.prevConnDb, nullptr);
  EXPECT_EQ(app_.inviteDb, nullptr);
  EXPECT_EQ(app_.logFile, nullptr);
  EXPECT_EQ(app_.sessions, nullptr);
  EXPECT_EQ(app_.Windows(), nullptr);

  // Minus one means no socket; zero would be a valid descriptor.
  EXPECT_EQ(app_.chatPeer.socketHandle.load(), -1);
  EXPECT_EQ(app_.transferPeer.socketHandle.load(), -1);

  // This is 7,200,000 milliseconds, or two hours; the pauses below are 5 seconds and the bounds
  // 10.
  EXPECT_EQ(app_.waits.receiveIdleMs.load(), 7200 * 1000);
  EXPECT_EQ(app_.waits.bindRetryPauseMs.load(), 5000);
  EXPECT_EQ(app_.waits.acceptRetryPauseMs.load(), 5000);
  EXPECT_EQ(app_.waits.launchBoundMs.load(), 10000);
  EXPECT_EQ(app_.waits.soundBoundMs.load(), 10000);
}

TEST_F(AppDefaultsTest, FontAndColours) {
  EXPECT_STREQ(app_.userFont.faceName.c_str(), "");
  EXPECT_EQ(app_.userFont.pointSize, 10);
  EXPECT_EQ(app_.userFont.family, 74);
  EXPECT_EQ(app_.userFont.style, 90);
  EXPECT_EQ(app_.userFont.weight, 90);
  EXPECT_FALSE(app_.userFont.underlined);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(app_.remoteTextColour, (Rgb{0, 0, 255}));
  EXPECT_EQ(app_.localTextColour, (Rgb{0, 0, 0}));
  EXPECT_EQ(app_.backgroundColour, (Rgb{255, 255, 255}));
  for (int i = 0; i < kCustomColourCount; ++i) {
    // A grey ramp in steps of 16: index 3 gives 48 and index 15 gives 240. Index 16 would wrap to
    // 0 in a byte, so the ramp holds for at most 16 entries.
    const uint8_t level = static_cast<uint8_t>(16 * i);
    const Rgb grey{level, level, level};
    EXPECT_EQ(app_.remoteCustomColours[i], grey) << i;
    EXPECT_EQ(app_.localCustomColours[i], grey) << i;
    EXPECT_EQ(app_.backgroundCustomColours[i], grey) << i;
  }
}

// Changes one member of each kind and resets, which shows that SetDefaults overwrites old state
// and does not rely on a freshly built object.
TEST_F(AppDefaultsTest, SetDefaultsAgainUndoesEveryChange) {
  app_.chatPort = 1234;
  // Text goes in through SetShared, whereas the numbers are atomic and can be assigned directly.
  app_.SetShared(app_.sessionKey, "another key");
  app_.uploadList.emplace_back("/tmp/x");
  app_.roomPacket[5] = 9;
  app_.remoteCustomColours[3] = Rgb{1, 2, 3};
  app_.userFont.pointSize = 30;
  // Moves the derived folders as well, which is why downloadsFolder is the member checked after
  // the reset.
  app_.SetBaseFolder(vqString("/elsewhere"));
  // app_ owns this log through a unique pointer, so the reset has to let go of a real open object,
  // not just a null one.
  app_.logFile = std::make_unique<LogFile>(scratch_.File("held.log").c_str(), 1, "Quorin");
  app_.SetDefaults();
  EXPECT_EQ(app_.chatPort.load(), 59152);
  EXPECT_STREQ(app_.sessionKey.c_str(), "rt_QZ-83B14");
  EXPECT_TRUE(app_.uploadList.empty());
  EXPECT_EQ(app_.roomPacket[5], 0);
  EXPECT_EQ(app_.remoteCustomColours[3], (Rgb{48, 48, 48}));
  EXPECT_EQ(app_.userFont.pointSize, 10);
  EXPECT_STREQ(app_.downloadsFolder.c_str(), "/quorin/downloads");
  EXPECT_EQ(app_.logFile, nullptr);
}

// Shows the two steps of moving the base: SetBaseFolder changes the four folders at once, and
// BuildFilePaths then joins folders and names into full paths. Code that moves the base must call
// both, in that order, or the files stay under the old base.
TEST_F(AppDefaultsTest, BaseFolderAndFilePathsFollowEachOther) {
  app_.SetBaseFolder(vqString("/home/ann/Documents/Quorin"));
  EXPECT_STREQ(app_.baseFolder.c_str(), "/home/ann/Documents/Quorin");
  EXPECT_STREQ(app_.downloadsFolder.c_str(), "/home/ann/Documents/Quorin/downloads");
  EXPECT_STREQ(app_.databaseFolder.c_str(), "/home/ann/Documents/Quorin/database");
  EXPECT_STREQ(app_.configFolder.c_str(), "/home/ann/Documents/Quorin/config");
  EXPECT_STREQ(app_.logFolder.c_str(), "/home/ann/Documents/Quorin/log");
  // The file paths stay until they are built again.
  EXPECT_STREQ(app_.logPath.c_str(), "/quorin/log/quorin.log");
  // Changed before the rebuild, to show that the path uses the current name: databaseFolder plus
  // "/connections.ihd".
  app_.prevConnDbName = "connections.ihd";
  app_.BuildFilePaths();
  EXPECT_STREQ(app_.logPath.c_str(), "/home/ann/Documents/Quorin/log/quorin.log");
  EXPECT_STREQ(app_.prevConnDbPath.c_str(), "/home/ann/Documents/Quorin/database/connections.ihd");
  EXPECT_STREQ(app_.inviteDbPath.c_str(), "/home/ann/Documents/Quorin/database/maillist_db.ihx");
  EXPECT_STREQ(app_.bannerPath.c_str(), "/home/ann/Documents/Quorin/config/warning.txt");
  // The base may be given as the member itself.
  app_.SetBaseFolder(app_.baseFolder);
  // The argument was the very member being set. If the member were emptied before the argument was
  // read, this would come out as "/log".
  EXPECT_STREQ(app_.logFolder.c_str(), "/home/ann/Documents/Quorin/log");
}

// Does not use the fixture, whose SetUp would run SetDefaults in a folder that can be read.
TEST(AppGlobalsTest, AWorkingFolderThatCannotBeReadGivesTheCurrentFolderSign) {
  // Must be read now, because current_path throws once the working folder has been removed.
  const fs::path before = fs::current_path();
  {
    ScratchFolder scratch;
    const std::string gone = scratch.File("gone");
    fs::create_directory(gone);
    fs::current_path(gone);
    // Linux lets a process remove the folder it stands in; asking for the working folder then
    // fails, which is the condition wanted here.
    fs::remove(gone);
    AppGlobals app;
    app.SetDefaults();
    EXPECT_STREQ(app.programFolder.c_str(), ".");
    // The fallback sign is joined like any other folder: "." and "/quorin.ini".
    EXPECT_STREQ(app.iniPath.c_str(), "./quorin.ini");
    EXPECT_STREQ(app.keyFilePath.c_str(), "./ekfile.dat");
  }
  // Reached even when a check above fails, since EXPECT does not return. With ASSERT, an early
  // exit would leave the later tests in a removed folder.
  fs::current_path(before);
}

// Two live objects are needed: one the pointer names, and one whose end must not disturb it.
TEST(AppGlobalsTest, TheDestructorClearsTheGlobalPointerOnlyWhenItPointsToIt) {
  auto first = std::make_unique<AppGlobals>();
  auto second = std::make_unique<AppGlobals>();
  // Set by hand after both objects exist, so the test does not depend on what construction does to
  // the pointer.
  gAppGlobals = first.get();
  second.reset();
  EXPECT_EQ(gAppGlobals, first.get());
  // The pointer does not own the object, so without the clearing it would dangle here. It also
  // ends up null for the tests that follow.
  first.reset();
  EXPECT_EQ(gAppGlobals, nullptr);
}

}  // namespace
