// A first start on an empty home, the next start on what it left, and a start that meets a log, a
// refused credential file and a damaged list together.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/credential_files.h"
#include "app/credential_record.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/log_file.h"
#include "app/startup_notices.h"
#include "startup_fixture.h"
#include "tests/common/encrypted_file_reference.h"
#include "tests/common/recording_windows.h"

namespace {

namespace fs = std::filesystem;

// The connection entries of `app`'s previous-connections list, as "name address port".
std::vector<std::string> Connections(AppGlobals& app) {
  // A list that is not open gives an empty result, so the caller's comparison fails with a
  // readable difference instead of the walk starting on nothing.
  std::vector<std::string> found;
  if (!app.prevConnDb) return found;
  // The callback's cast down to ConnectionRecord relies on this being the record the walk hands
  // back.
  ConnectionRecord entry(app.prevConnDb.get());
  ForEachListEntry(entry, [&found](DbRecord& record) {
    const auto* name = reinterpret_cast<const char*>(record.Field(kConnectionName));
    const auto* address = reinterpret_cast<const char*>(record.Field(kConnectionAddress));
    found.push_back(std::string(name) + " " + address + " " +
                    std::to_string(static_cast<ConnectionRecord&>(record).GetPort()));
    // True keeps the walk going, so a list holding Home and Office yields both.
    return true;
  });
  return found;
}

// Goes through the list that start-up left open and, unlike Connections, does not test for it, so
// call it only after a start that succeeded.
bool SaveConnection(AppGlobals& app, const char* name, const char* address, int port) {
  ConnectionRecord entry(app.prevConnDb.get());
  entry.Set(name, address, port, nullptr);
  return SaveListEntry(entry) == 1;
}

// Kept in sorted order, because the descriptor check compares it element by element with a sorted
// difference. A new name has to go in at its sorted place.
const std::vector<std::string> kListFiles = {"maillist_db.ihd", "maillist_db.ihx",
                                             "prevconn_db.ihd", "prevconn_db.ihx"};

TEST_F(StartupTest, AFirstStartOnAnEmptyHomeMakesTheTreeAndKeepsEveryDefault) {
  // Taken before the start so that whatever the test runner already holds open drops out of the
  // comparison at the end.
  const std::vector<std::string> descriptorsBefore = OpenDescriptorTargets();
  std::unique_ptr<AppGlobals> app = Start();
  ASSERT_NE(app, nullptr);

  const std::string appData = AppData();
  const std::string bin = At("bin");
  // Without a documents folder the tree lies in the application-data folder.
  const struct {
    const char* name;
    // A pointer to member lets one loop read each field from the started application. The name
    // beside it is there only to label a failure.
    vqString AppGlobals::*member;
    std::string expected;
  } texts[] = {
      {"programPath", &AppGlobals::programPath, bin},
      {"programFolder", &AppGlobals::programFolder, bin},
      {"helpFile", &AppGlobals::helpFile, bin + "/docs/index.htm"},
      {"defaultHelpFile", &AppGlobals::defaultHelpFile, bin + "/docs/index.htm"},
      {"audioFile", &AppGlobals::audioFile, "\"" + bin + "/activity.wav\""},
      {"appDataFolder", &AppGlobals::appDataFolder, appData},
      {"userFolder", &AppGlobals::userFolder, appData},
      {"baseFolder", &AppGlobals::baseFolder, appData},
      {"iniPath", &AppGlobals::iniPath, appData + "/quorin.ini"},
      {"downloadsFolder", &AppGlobals::downloadsFolder, appData + "/downloads"},
      {"databaseFolder", &AppGlobals::databaseFolder, appData + "/database"},
      {"logFolder", &AppGlobals::logFolder, appData + "/log"},
      {"configFolder", &AppGlobals::configFolder, appData + "/config"},
      {"logPath", &AppGlobals::logPath, appData + "/log/quorin.log"},
      {"prevConnDbPath", &AppGlobals::prevConnDbPath, appData + "/database/prevconn_db.ihd"},
      {"inviteDbPath", &AppGlobals::inviteDbPath, appData + "/database/maillist_db.ihx"},
      {"bannerPath", &AppGlobals::bannerPath, appData + "/config/warning.txt"},
      {"mailCredentialPath", &AppGlobals::mailCredentialPath, appData + "/spfile.dat"},
      {"keyFilePath", &AppGlobals::keyFilePath, appData + "/ekfile.dat"},
      {"roomCredentialPath", &AppGlobals::roomCredentialPath, appData + "/crfile.dat"},
      {"screenName", &AppGlobals::screenName, "Quorin"},
      {"sessionKey", &AppGlobals::sessionKey, Text(app->defaultSessionKey)},
      {"uploadDir", &AppGlobals::uploadDir, ""},
      {"printDocumentName", &AppGlobals::printDocumentName, "Quorin Session"},
  };
  // The session key's expected value comes from the same application's default key, so the table
  // does not repeat the key itself.
  for (const auto& text : texts) EXPECT_EQ(Text((*app).*text.member), text.expected) << text.name;
  const struct {
    const char* name;
    // These settings are atomics, which is why they have a table of their own and are read with
    // load().
    std::atomic<int> AppGlobals::*member;
    int expected;
  } numbers[] = {
      {"chatPort", &AppGlobals::chatPort, 59152},
      {"enableLogging", &AppGlobals::enableLogging, 0},
      {"rememberEncryptionKey", &AppGlobals::rememberEncryptionKey, 1},
      {"rememberProgramSettings", &AppGlobals::rememberProgramSettings, 0},
      {"frameWidth", &AppGlobals::frameWidth, 550},
  };
  for (const auto& number : numbers) {
    EXPECT_EQ(((*app).*number.member).load(), number.expected) << number.name;
  }
  EXPECT_NE(app->prevConnDb, nullptr);
  EXPECT_NE(app->inviteDb, nullptr);
  // Logging is 0 by default, which agrees with the tree below: it has a log folder but no
  // quorin.log.
  EXPECT_EQ(app->logFile, nullptr);

  EXPECT_EQ(fs::current_path().string(), bin);

  // One empty, private configuration file, the four private folders with the lists (and their
  // lock files), nothing else: no log and no credential file.
  EXPECT_EQ(TreeBelow(At("home")),
            (std::vector<std::string>{".config", ".config/Quorin", ".config/Quorin/config",
                                      ".config/Quorin/database",
                                      ".config/Quorin/database/maillist_db.ihd",
                                      ".config/Quorin/database/maillist_db.ihd.lock",
                                      ".config/Quorin/database/maillist_db.ihx",
                                      ".config/Quorin/database/prevconn_db.ihd",
                                      ".config/Quorin/database/prevconn_db.ihd.lock",
                                      ".config/Quorin/database/prevconn_db.ihx",
                                      ".config/Quorin/downloads", ".config/Quorin/log",
                                      ".config/Quorin/quorin.ini"}));
  // The defaults checked above live in memory only; start-up does not write them into the file it
  // makes.
  EXPECT_EQ(fs::file_size(DefaultIni()), 0u);
  EXPECT_EQ(ModeOf(DefaultIni()), 0600);
  // The empty string stands for the application-data folder itself, so five folders are checked.
  for (const char* folder : {"", "/downloads", "/database", "/log", "/config"}) {
    EXPECT_EQ(ModeOf(appData + folder), 0700) << folder;
  }

  // print_ belongs to the fixture and is handed to InitApplication by StartWith, so these values
  // are what start-up put there.
  EXPECT_EQ(print_.fontSize, 9);
  // 10 has an exact float value, so plain equality is enough.
  EXPECT_EQ(print_.leftMargin, 10.0f);
  EXPECT_EQ(print_.portrait, 1);
  EXPECT_EQ(print_.orientation, kPrintPortrait);
  EXPECT_EQ(print_.fontIndex, 0);
  EXPECT_EQ(print_.paperIndex, 0);
  EXPECT_EQ(print_.paperId, kPaperLetter);

  // Of everything start-up opened, only the two lists' files stay open.
  std::vector<std::string> opened;
  const std::vector<std::string> descriptorsAfter = OpenDescriptorTargets();
  // set_difference needs both ranges sorted, which OpenDescriptorTargets sees to. It also counts
  // duplicates: a path open once before and twice after comes out once.
  std::set_difference(descriptorsAfter.begin(), descriptorsAfter.end(),
                      descriptorsBefore.begin(), descriptorsBefore.end(),
                      std::back_inserter(opened));
  std::vector<std::string> expectedOpen;
  for (const std::string& name : kListFiles) expectedOpen.push_back(appData + "/database/" + name);
  // Exact equality catches both a file left open by mistake, such as the configuration file, and a
  // list file opened twice.
  EXPECT_EQ(opened, expectedOpen);
}

TEST_F(StartupTest, TheNextStartReadsWhatTheFirstLeftAndMakesNothingAgain) {
  {
    // The block ends the first instance before the configuration file is rewritten and before the
    // second start opens the same lists.
    std::unique_ptr<AppGlobals> first = Start();
    ASSERT_NE(first, nullptr);
    // StoreEncryptionKey is given nothing but the globals, so the key must be in them before the
    // call.
    first->SetShared(first->sessionKey, "a remembered key");
    ASSERT_EQ(StoreEncryptionKey(*first), 1);
    ASSERT_TRUE(SaveConnection(*first, "Home", "10.0.0.1", 5000));
  }
  // Each value differs from the default the first start showed, such as font size 12 against 9, so
  // a setting that was not read cannot pass unnoticed. The CRLF endings check that no carriage
  // return stays on a value: the name must be "Ada" exactly.
  WriteWhole(DefaultIni(),
             "ScreenName=Ada\r\n"
             "QuorinPortNumber=40000\r\n"
             "EnableLogging=TRUE\r\n"
             "mswpFontSize=12\r\n"
             "mswpLeftMargin=15\r\n"
             "mswpOrientation=Landscape\r\n"
             "mswpFont=Modern\r\n"
             "mswpPaperSize=A4\r\n"
             "mswpDocumentName=Minutes\r\n");
  // Kept to show afterwards that the second start leaves the file's bytes as they are.
  const std::string ini = ReadWhole(DefaultIni());
  // The snapshot comes after the key was stored, so the key file is already in it and the log is
  // the one entry the next start may add. The list is sorted again because TreeBelow returns
  // sorted paths.
  std::vector<std::string> expectedTree = TreeBelow(At("home"));
  expectedTree.push_back(".config/Quorin/log/quorin.log");
  std::sort(expectedTree.begin(), expectedTree.end());

  std::unique_ptr<AppGlobals> app = Start();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(Text(app->screenName), "Ada");
  EXPECT_EQ(app->chatPort.load(), 40000);
  EXPECT_EQ(app->enableLogging.load(), 1);
  EXPECT_NE(app->logFile, nullptr);
  EXPECT_EQ(Text(app->sessionKey), "a remembered key");
  EXPECT_EQ(Connections(*app), (std::vector<std::string>{"Home 10.0.0.1 5000"}));
  EXPECT_EQ(Text(app->printDocumentName), "Minutes");
  EXPECT_EQ(print_.fontSize, 12);
  EXPECT_EQ(print_.leftMargin, 15.0f);
  EXPECT_EQ(print_.portrait, 0);
  EXPECT_EQ(print_.orientation, kPrintLandscape);
  // The file gives the font and the paper as words, and start-up turns them into numbers: Modern
  // into index 3, A4 into index 4 and paper id 3.
  EXPECT_EQ(print_.fontIndex, 3);
  EXPECT_EQ(print_.paperIndex, 4);
  EXPECT_EQ(print_.paperId, 3);
  // The application goes before the folder and the log are read, so what it writes while shutting
  // down is part of the comparison.
  app.reset();

  EXPECT_EQ(TreeBelow(At("home")), expectedTree);
  EXPECT_EQ(ReadWhole(DefaultIni()), ini);
  const std::string log = ReadWhole(AppData() + "/log/quorin.log");
  // Searching backwards from position 0 can match only at the very start, so this tests the first
  // line's prefix and leaves the rest of that line open.
  EXPECT_EQ(log.rfind("Quorin Log file created: ", 0), 0u) << log;
}

// Two instances started with their own configuration files (build/quorin ~/alice.ini and
// ~/bob.ini) each remember their own key; the default file keeps the shared place.
TEST_F(StartupTest, EachConfigurationFileLoadsItsOwnRememberedKey) {
  const struct {
    std::string ini;
    const char* key;
  } instances[] = {{At("alice.ini"), "alice's own key"}, {At("bob.ini"), "bob's own key"}};
  // Both keys are stored before either is loaded again. If the two instances shared one place,
  // bob's key would overwrite alice's and the second loop would fail on alice.
  for (const auto& instance : instances) {
    WriteWhole(instance.ini, "RememberEncryptionKey=TRUE\n");
    std::unique_ptr<AppGlobals> app = Start({instance.ini});
    ASSERT_NE(app, nullptr);
    app->SetShared(app->sessionKey, instance.key);
    ASSERT_EQ(StoreEncryptionKey(*app), 1);
  }
  for (const auto& instance : instances) {
    std::unique_ptr<AppGlobals> app = Start({instance.ini});
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(Text(app->sessionKey), instance.key) << instance.ini;
    // The key file's name is the configuration file's full path with a suffix, so alice.ini gets
    // alice.ini.ekfile.dat beside it.
    EXPECT_EQ(Text(app->keyFilePath), instance.ini + ".ekfile.dat");
  }
  // With no argument the default file is used. Nothing was stored for it, so the default session
  // key must stand.
  std::unique_ptr<AppGlobals> shared = Start();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(Text(shared->keyFilePath), AppData() + "/ekfile.dat");
  EXPECT_EQ(Text(shared->sessionKey), Text(shared->defaultSessionKey)) << "no key of theirs";
  // Storing a key for a named configuration file must not touch the shared place either.
  EXPECT_FALSE(fs::exists(AppData() + "/ekfile.dat"));
}

TEST_F(StartupTest, TheLogOpensBeforeTheCredentialsAndTheListsAndStartUpGetsPastTheirFaults) {
  {
    // This start makes the folders and gives the list two entries, so there is something to
    // recover once its index is destroyed.
    std::unique_ptr<AppGlobals> first = Start();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(SaveConnection(*first, "Home", "10.0.0.1", 5000));
    ASSERT_TRUE(SaveConnection(*first, "Office", "10.0.0.2", 6000));
  }
  // Logging is turned on only now, so the log is created by the start under test and its creation
  // line stands at position 0.
  WriteWhole(DefaultIni(), "EnableLogging=TRUE\n");
  // A chatroom password of 3 bytes cannot be sealed (a password has at least 8).
  vqByteBuffer record;
  ASSERT_TRUE(BuildCredentialRecord(vqString("room user"), vqString("abc"), &record));
  // Only the default pass phrase is wanted from this object, so SetDefaults is enough and no start
  // is run.
  std::unique_ptr<AppGlobals> reader = std::make_unique<AppGlobals>();
  reader->SetDefaults();
  const std::string roomFile = AppData() + "/crfile.dat";
  const vqString& passPhrase = reader->roomCredentialPassPhrase;
  // The pass phrase and the record go in as byte ranges with their lengths, so a zero byte inside
  // the record does not cut it short.
  WriteBytes(roomFile,
             RefWriteFile(3, Bytes(passPhrase.c_str(), passPhrase.c_str() + passPhrase.Length()),
                          roomFile, Bytes(record.Data(), record.Data() + record.Length()),
                          Bytes(16, 0x5a), Bytes(16, 0xc3)));
  // An index of garbage, as long as the real one.
  const std::string index = AppData() + "/database/prevconn_db.ihx";
  // With the length unchanged, the damage shows only in the content. The .ihd file is left alone,
  // which is what lets the entries come back.
  WriteBytes(index, Bytes(fs::file_size(index), 0xa5));

  std::unique_ptr<AppGlobals> app = Start();
  ASSERT_NE(app, nullptr);
  // The user name is kept although the password is refused, so one bad half does not discard the
  // other.
  EXPECT_EQ(Text(app->roomUserName), "room user");
  EXPECT_EQ(app->roomPassword.Length(), 0u);
  EXPECT_EQ(Connections(*app),
            (std::vector<std::string>{"Home 10.0.0.1 5000", "Office 10.0.0.2 6000"}));
  app.reset();

  const std::string log = ReadWhole(AppData() + "/log/quorin.log");
  // A missing line gives npos, the largest size_t. A missing "rebuilt" line would therefore pass
  // the order check by itself, which is why each line is first checked for being present.
  const size_t created = log.find("Quorin Log file created: ");
  const size_t sealing = log.find("Error storing encrypted password");
  const size_t rebuilt = log.find("Stored list index rebuilt: " + index);
  EXPECT_EQ(created, 0u) << log;
  EXPECT_NE(sealing, std::string::npos) << log;
  EXPECT_NE(rebuilt, std::string::npos) << log;
  // The order in the log stands for the order of start-up: credentials before lists, both after
  // the log was opened.
  EXPECT_LT(sealing, rebuilt) << log;
  EXPECT_EQ(log.find("abc"), std::string::npos) << "the password reached the log";
}

// A remembered key beside a configuration file in a folder others can reach, which others may
// write: the start does not take it, and says so once in the log and once in the status window
// (start-up runs before the windows exist).
TEST_F(StartupTest, ACredentialFileOthersMayWriteIsNotLoadedAndToldOnce) {
  const std::string ini = At("shared/alice.ini");
  fs::create_directories(At("shared"));
  WriteWhole(ini, "RememberEncryptionKey=TRUE\nEnableLogging=TRUE\n");
  {
    std::unique_ptr<AppGlobals> first = Start({ini});
    ASSERT_NE(first, nullptr);
    first->SetShared(first->sessionKey, "a planted key");
    ASSERT_EQ(StoreEncryptionKey(*first), 1);
  }
  const std::string keyFile = ini + ".ekfile.dat";
  // The mode is changed after the key was stored, on the file the program itself made. chmod
  // ignores the umask, so the bits are exactly 0666.
  ASSERT_EQ(::chmod(keyFile.c_str(), 0666), 0);

  std::unique_ptr<AppGlobals> app = Start({ini});
  ASSERT_NE(app, nullptr);
  // The refused key leaves no trace: the session runs on the default key.
  EXPECT_EQ(Text(app->sessionKey), Text(app->defaultSessionKey));
  RecordingWindows windows;
  // The windows are attached only after the start, so the notice must have been kept until
  // ShowStartupNotices delivers it.
  app->windows = &windows;
  ShowStartupNotices(*app);
  const std::vector<std::string> shown = windows.Texts(RecordingWindows::Kind::kStatusLine);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(kCredentialNotPrivateText + keyFile), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find(kCredentialNotPrivateReason), std::string::npos) << shown[0];
  // Detached first, so the application is torn down without a pointer to the test's local object.
  app->windows = nullptr;
  // Copied out now because the string belongs to the application, which is gone on the next line.
  const std::string logPath = Text(app->logPath);
  app.reset();

  const std::string log = ReadWhole(logPath);
  const size_t told = log.find(kCredentialNotPrivateText + keyFile);
  EXPECT_NE(told, std::string::npos) << log;
  // The search resumes one character after the first hit, so any second notice is found, whichever
  // file it names.
  EXPECT_EQ(log.find(kCredentialNotPrivateText, told + 1), std::string::npos) << log;
}

}  // namespace
