// Credential files: the stored bytes against an independent writer, the round trip into the next
// start, the guards that must leave a file alone, failed stores that must leave the old file
// whole, and the chatroom password's sealing on both sides.
#include "app/credential_files.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/sealed_string.h"
#include "credential_test_helper.h"
#include "support/platform/sys_file_calls.h"
#include "tests/common/run_as_nobody.h"
#include "tests/common/std_text.h"
#include "tests/common/writer_child.h"

namespace {

// The first 16 bytes a pool on the fixed source hands out: the salt of every seal made with it.
Bytes FixedSalt() {
  RandomPool pool;
  pool.Init(FixedEntropy);
  Bytes salt(16);
  pool.Fetch(salt.data(), salt.size());
  pool.End();
  return salt;
}

// Fails every fsync of the file layer while alive.
class FailingSync {
 public:
  FailingSync() { previous_ = SysFileSetCalls(&calls_); }
  ~FailingSync() { SysFileSetCalls(previous_ == &SysFileRealCalls() ? nullptr : previous_); }
  FailingSync(const FailingSync&) = delete;
  FailingSync& operator=(const FailingSync&) = delete;

 private:
  static int Fsync(int) { return errno = EIO, -1; }
  SysFileCalls calls_{SysFileRealCalls().read, SysFileRealCalls().write, Fsync,
                      SysFileRealCalls().close};
  const SysFileCalls* previous_;
};

// Values of every credential other than GiveKnownValues gives; the room's password is "the
// room's password".
void GiveOtherValues(AppGlobals& app) {
  app.SetShared(app.smtpUserName, "mailer");
  app.SetShared(app.smtpPassword, "mail password");
  app.SetShared(app.sessionKey, "session key of the chat line");
  app.SetShared(app.roomUserName, "roomer");
  SealRoomPassword(app, "the room's password");
}

// One of the three files, as the tests below go through them.
struct FileKind {
  const char* name;  // the file's name in the application-data folder
  vqString AppGlobals::*path;
  vqString AppGlobals::*passPhrase;
  std::atomic<int> AppGlobals::*remember;
  int (*load)(AppGlobals&);
  int (*store)(AppGlobals&, vqEntropySource);
};

const FileKind kMail{"spfile.dat", &AppGlobals::mailCredentialPath,
                     &AppGlobals::mailCredentialPassPhrase, &AppGlobals::rememberMailUsername,
                     LoadMailCredentials, StoreMailCredentials};
const FileKind kKey{"ekfile.dat", &AppGlobals::keyFilePath, &AppGlobals::keyFilePassPhrase,
                    &AppGlobals::rememberEncryptionKey, LoadEncryptionKey, StoreEncryptionKey};
const FileKind kRoom{"crfile.dat", &AppGlobals::roomCredentialPath,
                     &AppGlobals::roomCredentialPassPhrase, &AppGlobals::rememberRoomUsername,
                     LoadChatRoomCredentials, StoreChatRoomCredentials};
const FileKind* const kKinds[] = {&kMail, &kKey, &kRoom};

// The default configuration file shares the application-data folder's files; any other has
// files of its own beside it, so two instances started with two files never share a secret.
TEST_F(CredentialFilesTest, EachConfigurationFileHasItsOwnCredentialFiles) {
  const struct {
    const char* iniPath;
    const char* mail;
    const char* key;
    const char* room;
  } cases[] = {
      {"/home/someone/.config/Quorin/quorin.ini", "/home/someone/.config/Quorin/spfile.dat",
       "/home/someone/.config/Quorin/ekfile.dat", "/home/someone/.config/Quorin/crfile.dat"},
      {"/home/someone/alice.ini", "/home/someone/alice.ini.spfile.dat",
       "/home/someone/alice.ini.ekfile.dat", "/home/someone/alice.ini.crfile.dat"},
      {"/home/someone/.config/Quorin/bob.ini", "/home/someone/.config/Quorin/bob.ini.spfile.dat",
       "/home/someone/.config/Quorin/bob.ini.ekfile.dat",
       "/home/someone/.config/Quorin/bob.ini.crfile.dat"},
  };
  app_.appDataFolder = "/home/someone/.config/Quorin";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iniPath);
    app_.iniPath = c.iniPath;
    SetCredentialPaths(app_);
    EXPECT_STREQ(app_.mailCredentialPath.c_str(), c.mail);
    EXPECT_STREQ(app_.keyFilePath.c_str(), c.key);
    EXPECT_STREQ(app_.roomCredentialPath.c_str(), c.room);
  }
}

// With a fixed entropy source every stored file is known byte for byte: header, the path sealed
// under the file's pass phrase, the data's length, salt and verifier fields, the plain content
// enciphered, the tag, zero filler.
TEST_F(CredentialFilesTest, StoredFilesMatchAnIndependentWriter) {
  app_.SetShared(app_.smtpUserName, "mail.user@example.org");
  app_.SetShared(app_.smtpPassword, "smtp secret 9");
  app_.SetShared(app_.sessionKey, "a remembered session key");
  app_.SetShared(app_.roomUserName, "room user");
  SealRoomPassword(app_, "room password!");
  const struct {
    const FileKind* kind;
    Bytes plain;
  } cases[] = {
      {&kMail, CredentialRecordBytes("mail.user@example.org", "smtp secret 9")},
      {&kKey, FromText("a remembered session key")},
      {&kRoom, CredentialRecordBytes("room user", "room password!")},
  };
  const Bytes salt = FixedSalt();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind->name);
    const std::string path = folder_.File(c.kind->name);
    ASSERT_EQ(Text(app_.*c.kind->path), path);
    ASSERT_EQ(c.kind->store(app_, FixedEntropy), 1);
    const vqString& phrase = app_.*c.kind->passPhrase;
    const Bytes expected = RefWriteFile(
        3, Bytes(phrase.c_str(), phrase.c_str() + phrase.Length()), path, c.plain, salt, salt, 0);
    EXPECT_EQ(ToHex(ReadBytes(path)), ToHex(expected));
  }
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"crfile.dat", "ekfile.dat", "spfile.dat"}));
  EXPECT_TRUE(StatusTexts().empty());
}

// What one run stores, the next start loads; the chatroom password comes back sealed only. Each
// store replaces the file an earlier one left (made readable by others meanwhile).
TEST_F(CredentialFilesTest, RoundTripIntoTheNextStart) {
  GiveKnownValues(app_);
  for (const FileKind* kind : kKinds) {
    ASSERT_EQ(kind->store(app_, EntropyCallback), 1);
    ASSERT_EQ(::chmod(folder_.File(kind->name).c_str(), 0644), 0);
  }
  const std::string roomPassword = "the room's password";
  GiveOtherValues(app_);
  for (const FileKind* kind : kKinds) ASSERT_EQ(kind->store(app_, EntropyCallback), 1);

  AppGlobals next;
  SetUpApp(next);
  for (const FileKind* kind : kKinds) EXPECT_EQ(kind->load(next), 1) << kind->name;
  CredentialValues stored = ValuesOf(app_);
  CredentialValues loaded = ValuesOf(next);
  EXPECT_EQ(loaded.smtpUserName, "mailer");
  EXPECT_EQ(loaded.smtpPassword, "mail password");
  EXPECT_EQ(loaded.sessionKey, "session key of the chat line");
  EXPECT_EQ(loaded.roomUserName, "roomer");

  // Sealed anew with a fresh salt, and nowhere in plain text.
  EXPECT_NE(loaded.roomPassword, stored.roomPassword);
  EXPECT_EQ(std::search(loaded.roomPassword.begin(), loaded.roomPassword.end(),
                        roomPassword.begin(), roomPassword.end()),
            loaded.roomPassword.end());
  vqString opened;
  ASSERT_EQ(OpenSealedString(&opened, next.roomPassword.Data(), next.roomPassword.Length()),
            vqCipherError::kOk);
  EXPECT_EQ(Text(opened), roomPassword);

  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"crfile.dat", "ekfile.dat", "spfile.dat"}));
  for (const FileKind* kind : kKinds) EXPECT_EQ(ModeBits(folder_.File(kind->name)), 0600u);
  EXPECT_TRUE(StatusTexts().empty());
}

// A Remember flag that is off, an empty value or a missing file: 0, no report, a file already
// there left byte for byte, the values as they were.
TEST_F(CredentialFilesTest, GuardsLeaveFilesAndValuesAlone) {
  const struct {
    const char* name;
    const FileKind* kind;
    std::function<void(AppGlobals&)> change;
  } cases[] = {
      {"mail, remember off", &kMail, [](AppGlobals& a) { a.rememberMailUsername = 0; }},
      {"mail, no user name", &kMail, [](AppGlobals& a) { a.SetShared(a.smtpUserName, ""); }},
      {"mail, no password", &kMail, [](AppGlobals& a) { a.SetShared(a.smtpPassword, ""); }},
      {"key, remember off", &kKey, [](AppGlobals& a) { a.rememberEncryptionKey = 0; }},
      {"key, empty", &kKey, [](AppGlobals& a) { a.SetShared(a.sessionKey, ""); }},
      {"room, remember off", &kRoom, [](AppGlobals& a) { a.rememberRoomUsername = 0; }},
      {"room, no user name", &kRoom, [](AppGlobals& a) { a.SetShared(a.roomUserName, ""); }},
      {"room, no password", &kRoom,
       [](AppGlobals& a) { a.SetShared(a.roomPassword, vqByteBuffer()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GiveKnownValues(app_);
    c.change(app_);
    const std::string path = folder_.File(c.kind->name);
    const Bytes old = FromText(std::string("what an earlier store left: ") + c.name);
    WriteBytes(path, old);
    const CredentialValues before = ValuesOf(app_);
    EXPECT_EQ(c.kind->store(app_, EntropyCallback), 0);
    EXPECT_EQ(ReadBytes(path), old);
    if (app_.*c.kind->remember == 0) {
      // A file that is there but would be refused is not even looked at.
      EXPECT_EQ(c.kind->load(app_), 0);
    }
    EXPECT_EQ(ValuesOf(app_), before);
    ::unlink(path.c_str());
    app_.*c.kind->remember = 1;
    EXPECT_EQ(c.kind->load(app_), 0);  // missing
    EXPECT_EQ(ValuesOf(app_), before);
  }
  EXPECT_TRUE(StatusTexts().empty());
}

// A store that fails at the sync reports it once, leaves the old file loading its old values and
// nothing beside it.
TEST_F(CredentialFilesTest, FailedStoreKeepsTheOldFile) {
  for (const FileKind* kind : kKinds) {
    SCOPED_TRACE(kind->name);
    GiveKnownValues(app_);
    ASSERT_EQ(kind->store(app_, EntropyCallback), 1);
    const CredentialValues old = ValuesOf(app_);
    app_.SetShared(app_.smtpUserName, "new mail user");
    app_.SetShared(app_.smtpPassword, "new mail password");
    app_.SetShared(app_.sessionKey, "new session key");
    app_.SetShared(app_.roomUserName, "new room user");
    SealRoomPassword(app_, "new room password");
    windows_.Clear();
    {
      FailingSync failing;
      EXPECT_EQ(kind->store(app_, EntropyCallback), 0);
    }
    const std::string path = folder_.File(kind->name);
    ASSERT_EQ(StatusTexts().size(), 1u);
    EXPECT_EQ(StatusTextsWith("Cannot write credential file " + path).size(), 1u);
    EXPECT_EQ(StatusTextsWith("Fatal file sync error").size(), 1u);
    for (const char* secret : {"new mail password", "new session key", "new room password"}) {
      EXPECT_TRUE(NoStatusTextHas(secret));
    }

    AppGlobals next;
    SetUpApp(next);
    ASSERT_EQ(kind->load(next), 1);
    const CredentialValues loaded = ValuesOf(next);
    if (kind == &kMail) {
      EXPECT_EQ(loaded.smtpUserName, old.smtpUserName);
      EXPECT_EQ(loaded.smtpPassword, old.smtpPassword);
    } else if (kind == &kKey) {
      EXPECT_EQ(loaded.sessionKey, old.sessionKey);
    } else {
      EXPECT_EQ(loaded.roomUserName, old.roomUserName);
      vqString opened;
      ASSERT_EQ(OpenSealedString(&opened, next.roomPassword.Data(), next.roomPassword.Length()),
                vqCipherError::kOk);
      EXPECT_EQ(Text(opened), "kept room password");
    }
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{kind->name});
    ::unlink(path.c_str());
  }
}

// A folder the program may not write into: the store fails with a report, the old file stays.
TEST_F(CredentialFilesTest, FolderWithoutWritePermission) {
  GiveKnownValues(app_);
  ASSERT_EQ(StoreMailCredentials(app_), 1);
  const std::string path = folder_.File("spfile.dat");
  const Bytes old = ReadBytes(path);
  if (RunningAsRoot()) {
    // The child runs as nobody: it must reach the folder and own the file to read it.
    ASSERT_EQ(::chmod(folder_.Path().c_str(), 0711), 0);
    ASSERT_EQ(::chown(folder_.Path().c_str(), kNobodyId, kNobodyId), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobodyId, kNobodyId), 0);
  }
  ASSERT_EQ(::chmod(folder_.Path().c_str(), 0500), 0);
  const std::string folder = folder_.Path();
  const bool ok = RunAsNobody([&] {
    RecordingWindows windows;
    AppGlobals app;
    app.SetDefaults();
    app.appDataFolder = folder.c_str();
    app.iniPath = (folder + "/quorin.ini").c_str();
    SetCredentialPaths(app);
    app.windows = &windows;
    app.SetShared(app.smtpUserName, "another user");
    app.SetShared(app.smtpPassword, "another password");
    const bool refused = StoreMailCredentials(app) == 0;
    const std::vector<std::string> texts = windows.Texts(RecordingWindows::Kind::kStatusLine);
    const bool reported = texts.size() == 1 &&
                          texts[0].find("Cannot write credential file " + path) !=
                              std::string::npos;
    const bool oldLoads = LoadMailCredentials(app) == 1 &&
                          std::string(app.smtpUserName.c_str()) == "kept mail user";
    app.windows = nullptr;
    return refused && reported && oldLoads;
  });
  ::chmod(folder_.Path().c_str(), 0700);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"spfile.dat"});
}

// A chatroom password the seal refuses (5 bytes): reported with the cipher's text, the user name
// from the file kept, the sealed password as it was, the password in no report.
TEST_F(CredentialFilesTest, ChatRoomPasswordThatCannotBeSealed) {
  GiveKnownValues(app_);
  const CredentialValues before = ValuesOf(app_);
  const std::string path = folder_.File("crfile.dat");
  WriteBytes(path, EncipheredFile(path, app_.roomCredentialPassPhrase,
                                  CredentialRecordBytes("file user", "abcde")));
  EXPECT_EQ(LoadChatRoomCredentials(app_), 0);
  const CredentialValues after = ValuesOf(app_);
  EXPECT_EQ(after.roomUserName, "file user");
  EXPECT_EQ(after.roomPassword, before.roomPassword);
  EXPECT_EQ(StatusTextsWith("Error storing encrypted password").size(), 1u);
  EXPECT_EQ(StatusTextsWith("Clib exception error code 55002").size(), 1u);
  EXPECT_TRUE(NoStatusTextHas("abcde"));
}

// A sealed password that no longer opens: reported with the cipher's text, the file untouched.
TEST_F(CredentialFilesTest, DamagedSealedPasswordIsNotStored) {
  GiveKnownValues(app_);
  const std::string path = folder_.File("crfile.dat");
  ASSERT_EQ(StoreChatRoomCredentials(app_), 1);
  const Bytes old = ReadBytes(path);
  vqByteBuffer damaged = app_.CopyShared(app_.roomPassword);
  damaged.Data()[kSealedStringOverhead - 1] ^= 0x40;  // the tag's last byte
  app_.SetShared(app_.roomPassword, std::move(damaged));
  EXPECT_EQ(StoreChatRoomCredentials(app_), 0);
  EXPECT_EQ(ReadBytes(path), old);
  EXPECT_EQ(StatusTextsWith("Error decrypting stored user password").size(), 1u);
  EXPECT_EQ(StatusTextsWith("Clib exception error code 55005").size(), 1u);
}

// A credential file is loaded only when it is the user's alone: one of another account, or one
// that others may write, may have been planted there (the pass phrase is built in, so anyone can
// write a file the program would take). Each refusal is told once, naming the file and why; the
// file and the values stay as they were.
TEST_F(CredentialFilesTest, OnlyFilesTheUserAloneOwnsAndMayWriteAreLoaded) {
  const struct {
    const char* name;
    mode_t mode;
    bool anotherOwner;
    bool loaded;
  } cases[] = {
      {"the user's, 0600", 0600, false, true},
      {"the user's, readable by all, 0644", 0644, false, true},
      {"the user's, read-only, 0400", 0400, false, true},
      {"the group may write, 0620", 0620, false, false},
      {"others may write, 0602", 0602, false, false},
      {"everyone may write, 0666", 0666, false, false},
      {"another account's, 0600", 0600, true, false},
  };
  GiveOtherValues(app_);
  for (const auto& c : cases) {
    if (c.anotherOwner && !RunningAsRoot()) continue;  // only root can give a file away
    for (const FileKind* kind : kKinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind->name);
      const std::string path = folder_.File(kind->name);
      ASSERT_EQ(kind->store(app_, EntropyCallback), 1);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      if (c.anotherOwner) {
        ASSERT_EQ(::chown(path.c_str(), kNobodyId, kNobodyId), 0);
      }
      const Bytes bytes = ReadBytes(path);

      AppGlobals next;
      SetUpApp(next);
      GiveKnownValues(next);
      const CredentialValues before = ValuesOf(next);
      const size_t told = StatusTextsWith(kCredentialNotPrivateText).size();
      EXPECT_EQ(kind->load(next), c.loaded ? 1 : 0);
      if (c.loaded) {
        EXPECT_NE(ValuesOf(next), before);
        EXPECT_EQ(StatusTextsWith(kCredentialNotPrivateText).size(), told);
      } else {
        EXPECT_EQ(ValuesOf(next), before);
        const std::vector<std::string> lines = StatusTextsWith(kCredentialNotPrivateText);
        ASSERT_EQ(lines.size(), told + 1);
        EXPECT_NE(lines.back().find(kCredentialNotPrivateText + path), std::string::npos)
            << lines.back();
        EXPECT_NE(lines.back().find(kCredentialNotPrivateReason), std::string::npos)
            << lines.back();
      }
      EXPECT_EQ(ReadBytes(path), bytes);
      ASSERT_EQ(::unlink(path.c_str()), 0);
    }
  }
}

// Stores `kind` in a child process that is killed at its first write: its private copy made (an
// enciphered account) and not yet renamed into place.
void KillStoreMidway(AppGlobals& app, const FileKind& kind) {
  RunKilledAtFirstWrite([&] { (void)kind.store(app, EntropyCallback); });
}

// A store killed before its rename leaves its private copy; the next load (the next start) or
// store of that file takes it away. A person's files whose names only look alike stay.
TEST_F(CredentialFilesTest, ACopyAKilledStoreLeftGoesAtTheNextLoadOrStore) {
  GiveKnownValues(app_);
  for (const FileKind* kind : kKinds) {
    SCOPED_TRACE(kind->name);
    const std::vector<std::string> persons = {std::string(kind->name) + ".~backup",
                                              std::string(kind->name) + ".~abc123"};
    for (const std::string& name : persons) WriteWhole(folder_.File(name), "mine");
    std::vector<std::string> withFile = persons;
    withFile.push_back(kind->name);
    std::sort(withFile.begin(), withFile.end());

    KillStoreMidway(app_, *kind);
    ASSERT_EQ(folder_.Names().size(), persons.size() + 1) << "the store did not die midway";
    AppGlobals next;
    SetUpApp(next);
    EXPECT_EQ(kind->load(next), 0);  // no file yet
    EXPECT_EQ(folder_.Names().size(), persons.size());

    ASSERT_EQ(kind->store(app_, EntropyCallback), 1);
    KillStoreMidway(app_, *kind);
    ASSERT_EQ(folder_.Names().size(), withFile.size() + 1) << "the store did not die midway";
    ASSERT_EQ(kind->store(app_, EntropyCallback), 1);
    EXPECT_EQ(folder_.Names(), withFile);
    for (const std::string& name : persons) {
      EXPECT_EQ(ReadWhole(folder_.File(name)), "mine");
      ::unlink(folder_.File(name).c_str());
    }
    ::unlink(folder_.File(kind->name).c_str());
  }
  EXPECT_TRUE(StatusTexts().empty());
}

// In a folder others may write (0777, or 1777 like the temporary folder) anyone may put a link
// under a credential file's name, pointing at another of the user's own key files: such a link is
// not followed, and the refusal is told once with the file's path. In a folder only the user may
// write, a link is the user's own doing and is followed.
TEST_F(CredentialFilesTest, ALinkInAFolderOthersMayWriteIsNotFollowed) {
  GiveOtherValues(app_);
  for (const FileKind* kind : kKinds) ASSERT_EQ(kind->store(app_, EntropyCallback), 1);
  const struct {
    const char* name;
    mode_t mode;
    bool followed;
  } cases[] = {
      {"the user's own folder, 0700", 0700, true},
      {"the group may write, 0770", 0770, false},
      {"everyone may write, 0777", 0777, false},
      {"everyone may add, 1777", 01777, false},
  };
  for (const auto& c : cases) {
    const std::string shared = folder_.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.mode), 0);
    AppGlobals next;
    SetUpApp(next);
    next.iniPath = (shared + "/alice.ini").c_str();
    SetCredentialPaths(next);
    GiveKnownValues(next);
    const CredentialValues before = ValuesOf(next);
    for (const FileKind* kind : kKinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind->name);
      const std::string path = (next.*kind->path).c_str();
      ASSERT_EQ(::symlink(folder_.File(kind->name).c_str(), path.c_str()), 0);
      const size_t told = StatusTextsWith(kCredentialNotPrivateText).size();
      EXPECT_EQ(kind->load(next), c.followed ? 1 : 0);
      const std::vector<std::string> lines = StatusTextsWith(kCredentialNotPrivateText);
      if (c.followed) {
        EXPECT_EQ(lines.size(), told);
      } else {
        ASSERT_EQ(lines.size(), told + 1);
        EXPECT_NE(lines.back().find(kCredentialNotPrivateText + path), std::string::npos)
            << lines.back();
        EXPECT_NE(lines.back().find(kCredentialPlantedLinkReason), std::string::npos)
            << lines.back();
      }
      ASSERT_EQ(::unlink(path.c_str()), 0);
    }
    if (c.followed) {
      EXPECT_NE(ValuesOf(next), before);
    } else {
      EXPECT_EQ(ValuesOf(next), before);
    }
    ASSERT_EQ(::rmdir(shared.c_str()), 0);
  }
}

}  // namespace
