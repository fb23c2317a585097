#include "app/credential_files.h"

#include <cstring>
#include <string>
#include <utility>

#include "app/app_globals.h"
#include "app/credential_record.h"
#include "app/report.h"
#include "app/sealed_string.h"
#include "app/startup_notices.h"
#include "support/crypto/encrypted_file.h"
#include "support/files/file_utils.h"
#include "support/platform/open_file_facts.h"
#include "support/platform/path_status.h"
#include "support/platform/planted_link.h"
#include "support/platform/replace_file.h"
#include "support/platform/sys_file.h"
#include "support/text/wipe_on_exit.h"

namespace {

constexpr const char* kMailFileName = "spfile.dat";
constexpr const char* kKeyFileName = "ekfile.dat";
constexpr const char* kRoomFileName = "crfile.dat";
// The store's output name rule keeps a name that already ends in it, so the file written is the
// path itself and an existing one is replaced.
constexpr const char* kCredentialExtension = ".dat";

void ReportUnreadable(AppGlobals& app, const vqString& path, const char* reason) {
  vqString line("Cannot read credential file ");
  line << path;
  Report(app, 0, line.c_str(), reason);
}

void ReportUnwritable(AppGlobals& app, const vqString& path, const char* reason) {
  vqString line("Cannot write credential file ");
  line << path;
  Report(app, 0, line.c_str(), reason);
}

// Tells of a credential file that is not the user's alone, for `reason`. Start-up loads the files
// before the windows exist: the status window shows it once it opens.
void TellNotPrivate(AppGlobals& app, const vqString& path, const char* reason) {
  vqString line(kCredentialNotPrivateText);
  line << path;
  ReportOrKeepForStatusWindow(app, 0, line.c_str(), reason);
}

// Removes the private copies that stores of `path` killed before their rename left, each an
// enciphered secret; a live store's copy stays.
void RemoveKilledStoresCopies(const vqString& path) { RemoveReplacementLeftovers(path.c_str()); }

// Deciphers the file at `path`. True with its content in *plain (the caller wipes it); false
// after reporting why the file was refused.
bool ReadCredentialFile(AppGlobals& app, const vqString& path, const vqString& passPhrase,
                        vqByteBuffer* plain) {
  // The file is judged on the descriptor that is then read, so a file put in its place after the
  // check is never the one read. Anyone can write a file the program would take (the pass phrase
  // is built in): only the user's own, which no one else may change, is trusted; and where others
  // may add names to its folder, a link they put there is not followed to another of the user's
  // own files.
  bool plantedLink = false;
  SysFileCell* cell = SysFileOpenRefusingPlantedLink(path.c_str(), &plantedLink);
  if (plantedLink) {
    TellNotPrivate(app, path, kCredentialPlantedLinkReason);
    return false;
  }
  if (cell != nullptr && !SysFileBelongsToUserAlone(cell)) {
    (void)SysFileClose(cell);
    TellNotPrivate(app, path, kCredentialNotPrivateReason);
    return false;
  }
  vqEncryptedFile file(kEncryptedFileSlots);
  if (file.DecryptFromOpenFile(cell, path.c_str(), plain, passPhrase, nullptr) == 1) return true;
  // The earlier file version is refused without a message of its own.
  const char* reason = file.ErrorText()[0] != '\0'
                           ? file.ErrorText()
                           : ErrorText(vqEncryptedFileError::kBadVersion);
  ReportUnreadable(app, path, reason);
  return false;
}

// Enciphers `plain` into the file at `path`, replacing it. True when the file is in place; else
// *failure says why (the old file is then as it was). Touches nothing else: any thread.
bool EncipherCredentialFile(const vqString& path, const vqString& passPhrase,
                            const vqByteBuffer& plain, vqEntropySource entropy,
                            vqString* failure) {
  RemoveKilledStoresCopies(path);
  vqEncryptedFile file(kEncryptedFileSlots);
  file.SetOverwrite(true);
  file.SetExtension(kCredentialExtension);
  file.SetEntropySource(entropy);
  if (file.EncryptToFile(path.c_str(), plain, passPhrase) == 1) return true;
  *failure = file.ErrorText();
  return false;
}

// The three steps of a store in a row. 1 when the file is in place.
int StoreNow(AppGlobals& app, CredentialStore& store, vqEntropySource entropy) {
  const CredentialStoreOutcome outcome = WriteCredentialStore(store, entropy);
  TellCredentialStore(app, outcome);
  return outcome.written ? 1 : 0;
}

// Reads the credential record of the file at `path` into *userName and *password. False (after
// a report) when the file is refused; both outputs are then left as they were.
bool LoadCredentialRecord(AppGlobals& app, const vqString& path, const vqString& passPhrase,
                          vqString* userName, vqString* password) {
  vqByteBuffer plain;
  WipeOnExit wipePlain(&plain);
  if (!ReadCredentialFile(app, path, passPhrase, &plain)) return false;
  if (!ParseCredentialRecord(plain.Data(), plain.Length(), userName, password)) {
    ReportUnreadable(app, path, "Bad credential record");
    return false;
  }
  return true;
}

// The store of a credential record: true with *store filled; false after the report when memory
// ran out.
bool PrepareRecordStore(AppGlobals& app, const vqString& path, const vqString& passPhrase,
                        const vqString& userName, const vqString& password,
                        CredentialStore* store) {
  store->path = path;
  store->passPhrase = passPhrase;
  if (!BuildCredentialRecord(userName, password, &store->plain)) {
    ReportUnwritable(app, path, ErrorText(vqEncryptedFileError::kWriteNoMemory));
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The real path of the existing regular file `path`; empty when there is none.
std::string RealFilePath(const vqString& path) {
  std::string real(kRealPathSize, '\0');
  unsigned permissions = 0;
  if (!ResolveRegularFile(path.c_str(), real.data(), real.size(), &permissions)) return {};
  real.resize(std::strlen(real.c_str()));
  return real;
}

// Whether `iniPath` is the default configuration file, however it was named.
bool IsDefaultConfiguration(const AppGlobals& app) {
  vqString defaultPath(app.appDataFolder);
  defaultPath << kPathSeparatorText << app.iniFileName;
  if (app.iniPath == defaultPath) return true;
  const std::string real = RealFilePath(app.iniPath);
  return !real.empty() && real == RealFilePath(defaultPath);
}

}  // namespace

void SetCredentialPaths(AppGlobals& app) {
  const struct {
    vqString AppGlobals::*path;
    const char* name;
  } files[] = {{&AppGlobals::mailCredentialPath, kMailFileName},
               {&AppGlobals::keyFilePath, kKeyFileName},
               {&AppGlobals::roomCredentialPath, kRoomFileName}};
  const bool shared = IsDefaultConfiguration(app);
  for (const auto& file : files) {
    vqString& path = app.*file.path;
    if (shared) {
      path = app.appDataFolder;
      path << kPathSeparatorText << file.name;
    } else {
      // Beside the configuration file and named after it: each instance started with a file of
      // its own keeps its own secrets.
      path = app.iniPath;
      path << kCredentialNameJoin << file.name;
    }
  }
}

int LoadEncryptionKey(AppGlobals& app) {
  RemoveKilledStoresCopies(app.keyFilePath);
  if (app.rememberEncryptionKey == 0 || !FileExists(app.keyFilePath.c_str())) return 0;
  vqByteBuffer plain;
  WipeOnExit wipePlain(&plain);
  if (!ReadCredentialFile(app, app.keyFilePath, app.keyFilePassPhrase, &plain)) return 0;
  if (plain.Length() > static_cast<uint32_t>(kMaxKeyLength)) {
    ReportUnreadable(app, app.keyFilePath, "Session key longer than 128 bytes");
    return 0;
  }
  // Taken as it is: a key shorter than the Connect panel asks for is still the user's key.
  vqString key;
  WipeOnExit wipeKey(&key);
  if (plain.Length() > 0 &&
      key.Assign(reinterpret_cast<const char*>(plain.Data()), plain.Length()) == 0) {
    ReportUnreadable(app, app.keyFilePath, ErrorText(vqEncryptedFileError::kReadNoMemory));
    return 0;
  }
  app.SetShared(app.sessionKey, key);
  return 1;
}

int LoadMailCredentials(AppGlobals& app) {
  RemoveKilledStoresCopies(app.mailCredentialPath);
  if (app.rememberMailUsername == 0 || !FileExists(app.mailCredentialPath.c_str())) return 0;
  vqString userName;
  vqString password;
  int result = 0;
  if (LoadCredentialRecord(app, app.mailCredentialPath, app.mailCredentialPassPhrase, &userName,
                           &password)) {
    app.SetShared(app.smtpUserName, userName);
    app.SetShared(app.smtpPassword, password);
    result = 1;
  }
  WipeStringPair(userName, password);
  return result;
}

int LoadChatRoomCredentials(AppGlobals& app) {
  RemoveKilledStoresCopies(app.roomCredentialPath);
  if (app.rememberRoomUsername == 0 || !FileExists(app.roomCredentialPath.c_str())) return 0;
  vqString userName;
  vqString password;
  int result = 0;
  if (LoadCredentialRecord(app, app.roomCredentialPath, app.roomCredentialPassPhrase, &userName,
                           &password)) {
    // The user name is taken even when the password cannot be sealed: the user then types only
    // the password.
    app.SetShared(app.roomUserName, userName);
    vqByteBuffer blob;
    const vqCipherError code = SealString(&password, &blob);
    if (code == vqCipherError::kOk) {
      app.SetShared(app.roomPassword, std::move(blob));
      result = 1;
    } else {
      Report(app, 0, "Error storing encrypted password", CipherErrorName(code));
    }
  }
  WipeStringPair(userName, password);
  return result;
}

CredentialStore::CredentialStore() { passPhrase.MarkSecret(); }

CredentialStore::~CredentialStore() { WipeBlock(plain); }

bool PrepareEncryptionKeyStore(AppGlobals& app, CredentialStore* store) {
  if (app.rememberEncryptionKey == 0) return false;
  vqString key = app.CopyShared(app.sessionKey);
  WipeOnExit wipeKey(&key);
  if (key.IsEmpty()) return false;
  store->path = app.keyFilePath;
  store->passPhrase = app.keyFilePassPhrase;
  if (store->plain.Assign(key.c_str(), key.Length()) == 0) {
    ReportUnwritable(app, app.keyFilePath, ErrorText(vqEncryptedFileError::kWriteNoMemory));
    return false;
  }
  return true;
}

bool PrepareMailCredentialsStore(AppGlobals& app, CredentialStore* store) {
  if (app.rememberMailUsername == 0) return false;
  vqString userName = app.CopyShared(app.smtpUserName);
  vqString password = app.CopyShared(app.smtpPassword);
  const bool prepared = !userName.IsEmpty() && !password.IsEmpty() &&
                        PrepareRecordStore(app, app.mailCredentialPath,
                                           app.mailCredentialPassPhrase, userName, password, store);
  WipeStringPair(userName, password);
  return prepared;
}

CredentialStoreOutcome WriteCredentialStore(CredentialStore& store, vqEntropySource entropy) {
  CredentialStoreOutcome outcome;
  outcome.path = store.path;
  outcome.written = EncipherCredentialFile(store.path, store.passPhrase, store.plain, entropy,
                                           &outcome.failure);
  WipeBlock(store.plain);
  store.plain.Clear();
  return outcome;
}

void TellCredentialStore(AppGlobals& app, const CredentialStoreOutcome& outcome) {
  if (!outcome.written) ReportUnwritable(app, outcome.path, outcome.failure.c_str());
}

int StoreEncryptionKey(AppGlobals& app, vqEntropySource entropy) {
  CredentialStore store;
  return PrepareEncryptionKeyStore(app, &store) ? StoreNow(app, store, entropy) : 0;
}

int StoreMailCredentials(AppGlobals& app, vqEntropySource entropy) {
  CredentialStore store;
  return PrepareMailCredentialsStore(app, &store) ? StoreNow(app, store, entropy) : 0;
}

int StoreChatRoomCredentials(AppGlobals& app, vqEntropySource entropy) {
  if (app.rememberRoomUsername == 0) return 0;
  vqString userName = app.CopyShared(app.roomUserName);
  vqByteBuffer blob = app.CopyShared(app.roomPassword);
  WipeOnExit wipeBlob(&blob);
  vqString password;
  int result = 0;
  if (!userName.IsEmpty() && !blob.IsEmpty()) {
    const vqCipherError code = OpenSealedString(&password, blob.Data(), blob.Length());
    if (code != vqCipherError::kOk) {
      Report(app, 0, "Error decrypting stored user password", CipherErrorName(code));
    } else {
      CredentialStore store;
      if (PrepareRecordStore(app, app.roomCredentialPath, app.roomCredentialPassPhrase, userName,
                             password, &store)) {
        result = StoreNow(app, store, entropy);
      }
    }
  }
  WipeStringPair(userName, password);
  return result;
}

int RemoveCredentialFile(AppGlobals& app, const vqString& path) {
  RemoveKilledStoresCopies(path);
  if (!FileExists(path.c_str())) return 1;
  // RemoveFile's failure also covers a file that went between the two looks: only one that is
  // still there is reported.
  if (RemoveFile(path.c_str()) == 0 || !FileExists(path.c_str())) return 1;
  vqString line("Cannot delete credential file ");
  line << path;
  Report(app, 0, line.c_str());
  return 0;
}

void WipeStringPair(vqString& first, vqString& second) {
  first.Reset(true);
  first.Free();
  second.Reset(true);
  second.Free();
}
