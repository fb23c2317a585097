#include "dialogs/preference_commit.h"

#include <algorithm>
#include <vector>

#include "app/app_globals.h"
#include "app/banner.h"
#include "app/config_keys.h"
#include "app/credential_files.h"
#include "app/environment_view.h"
#include "app/folders.h"
#include "app/lists/open_database.h"
#include "app/screen_name.h"
#include "dialogs/preference_checks.h"
#include "dialogs/preference_values.h"
#include "support/files/file_utils.h"
#include "support/files/message_box.h"
#include "windows_common/config_key_writer.h"
#include "windows_common/config_rewrite_worker.h"

namespace {

constexpr int kMailPortWithoutColon = 25;

// One commit's application of values that passed the checks.
class PreferenceCommit {
 public:
  // The settings the last save could not write are noted again, whether they changed or not.
  PreferenceCommit(AppGlobals& app, const PreferenceValues& values)
      : app_(app), values_(values), unsaved_(app.unsavedSettings) {}

  // The steps in order; false when the profile folder could not be made.
  bool Apply(const ProfileFolderPlan& folderPlan) {
    ApplyScreenName();
    ApplyMailServer();
    ApplyText(app_.userIpAddress, values_.ipAddress, kKeyUserIpAddress);
    const bool accountChanged = ApplyMailAccount();
    ApplyRememberMail(accountChanged);
    const bool bannerChanged = ApplyBanner();
    ApplyText(app_.returnAddress, values_.returnAddress, kKeyReturnEmailAddress);
    const bool move = folderPlan.kind == ProfileFolderPlan::Kind::kMove;
    const bool moved = move && MoveProfileFolder(folderPlan.folder);
    if (!move && Unsaved(kKeyProfileDirectory)) Put(kKeyProfileDirectory, app_.baseFolder);
    // The banner file is written once the folder it belongs in is settled: after a move the next
    // start reads it from the new folder, which would otherwise have none.
    if (bannerChanged || moved) WriteBanner(app_);  // reports its own failures
    if (move && !moved) return false;
    ApplyFlag(app_.enableAudio, values_.audio, kKeyEnableAudio);
    ApplyFlag(app_.allowUploads, values_.uploads, kKeyAllowUploads);
    ApplyFlag(app_.autoLaunch, values_.autoLaunch, kKeyAutoLaunch);
    ApplyFlag(app_.allowViewableKey, values_.echoKeys, kKeyAllowViewableKey);
    ApplyNumber(app_.chatPort, PortNumberOf(values_.portText), kKeyChatPort);
    const bool keyChanged = ApplySessionKey();
    ApplyRememberKey(keyChanged);
    if (ApplyFlag(app_.enableLogging, values_.logging, kKeyEnableLogging)) {
      // The log opens (or closes) now: the user expects the switch to act at once, not at the
      // next start.
      const vqString logPath(app_.logPath);
      app_.OpenLog(logPath);
    }
    ApplyNumber(app_.encryptionMode, values_.encryptionMode, kKeyEncryptionMode);
    return true;
  }

  // The changed keys, in the order applied, for the configuration file.
  std::vector<vqProfileSetting> TakeKeys() { return std::move(pending_); }
  // The credential files to store, for the worker that writes the configuration file.
  std::vector<CredentialStore> TakeStores() { return std::move(stores_); }
  // The keys the last save could not write that this commit did not note again (it stopped at a
  // profile folder it could not make): they stay to be saved. REQUIRES: before TakeKeys.
  std::vector<vqString> UnsavedLeft() const {
    std::vector<vqString> left;
    for (const vqString& key : unsaved_) {
      const bool noted = std::any_of(pending_.begin(), pending_.end(),
                                     [&key](const vqProfileSetting& setting) {
                                       return setting.key == key;
                                     });
      if (!noted) left.push_back(key);
    }
    return left;
  }

 private:
  // Whether the last save could not write `key`: it is noted even when its value did not change.
  bool Unsaved(const char* key) const {
    return std::find(unsaved_.begin(), unsaved_.end(), key) != unsaved_.end();
  }

  // Notes a key for the configuration file; a key noted again keeps its place and takes the new
  // value.
  void Put(const char* key, const vqString& value) {
    for (vqProfileSetting& setting : pending_) {
      if (setting.key == key) {
        setting.value = value;
        return;
      }
    }
    pending_.push_back({vqString(key), value});
  }
  void PutNumber(const char* key, int value) {
    vqString text;
    text << value;
    Put(key, text);
  }

  void ApplyText(vqString& member, const vqString& shown, const char* key) {
    if (shown == app_.CopyShared(member)) {
      if (Unsaved(key)) Put(key, shown);
      return;
    }
    app_.SetShared(member, shown);
    Put(key, shown);
  }

  // True when the member changed.
  bool ApplyFlag(std::atomic<int>& member, int shown, const char* key) {
    const int value = shown != 0 ? 1 : 0;
    const bool changed = value != (member.load() != 0 ? 1 : 0);
    if (changed) member.store(value);
    if (changed || Unsaved(key)) Put(key, vqString(value != 0 ? kWordTrue : kWordFalse));
    return changed;
  }

  void ApplyNumber(std::atomic<int>& member, int value, const char* key) {
    if (value == member.load() && !Unsaved(key)) return;
    member.store(value);
    PutNumber(key, value);
  }

  void ApplyScreenName() {
    if (values_.screenName == app_.CopyShared(app_.screenName)) {
      if (Unsaved(kKeyScreenName)) Put(kKeyScreenName, values_.screenName);
      return;
    }
    vqString kept(values_.screenName);
    CutScreenName(kept);
    app_.SetShared(app_.screenName, kept);
    Put(kKeyScreenName, values_.screenName);
  }

  // "host:port" gives the host and the number after the first ':' (0 without digits); a text
  // without ':' is the host on port 25.
  void ApplyMailServer() {
    if (values_.mailServer == app_.CopyShared(app_.mailServer)) {
      if (Unsaved(kKeyMailServerPort)) PutNumber(kKeyMailServerPort, app_.mailPort.load());
      if (Unsaved(kKeyMailServer)) Put(kKeyMailServer, values_.mailServer);
      return;
    }
    vqString host(values_.mailServer);
    const int colon = host.Find(":");
    if (colon >= 0) {
      const int port = vqString(host.TextAt(static_cast<uint32_t>(colon) + 1)).ToInt();
      ApplyNumber(app_.mailPort, port, kKeyMailServerPort);
      host.Delete(static_cast<uint32_t>(colon), host.Length());
    } else {
      app_.mailPort.store(kMailPortWithoutColon);
      PutNumber(kKeyMailServerPort, kMailPortWithoutColon);
    }
    app_.SetShared(app_.mailServer, host);
    Put(kKeyMailServer, host);
  }

  // True when the user name or the password was replaced.
  bool ApplyMailAccount() {
    bool changed = false;
    if (values_.mailUser != app_.CopyShared(app_.smtpUserName)) {
      app_.SetShared(app_.smtpUserName, values_.mailUser);
      changed = true;
    }
    if (values_.mailPassword != kStoredPasswordPlaceholder) {
      app_.SetShared(app_.smtpPassword, values_.mailPassword);
      changed = true;
    }
    return changed;
  }

  void ApplyRememberMail(bool accountChanged) {
    ApplyFlag(app_.rememberMailUsername, values_.rememberMail, kKeyRememberMailUsername);
    const char* path = app_.mailCredentialPath.c_str();
    vqString password = app_.CopyShared(app_.smtpPassword);
    password.MarkSecret();
    const bool accountEmpty = app_.CopyShared(app_.smtpUserName).IsEmpty() || password.IsEmpty();
    // An emptied account is removed as with the flag off: a stored file would bring the old
    // account back at the next start.
    if (app_.rememberMailUsername.load() != 0 && !accountEmpty) {
      if (accountChanged || !FileExists(path) || Unsaved(kKeyRememberMailUsername)) {
        NoteStore(PrepareMailCredentialsStore);
      }
    } else {
      RemoveCredentialFile(app_, app_.mailCredentialPath);  // reports a file left behind
    }
  }

  // The text only (see Apply for the file). True when it changed.
  bool ApplyBanner() {
    if (values_.banner == app_.CopyShared(app_.bannerText)) return false;
    app_.SetShared(app_.bannerText, values_.banner);
    return true;
  }

  bool ApplySessionKey() {
    if (values_.sessionKey == app_.CopyShared(app_.sessionKey)) return false;
    app_.SetShared(app_.sessionKey, values_.sessionKey);
    return true;
  }

  void ApplyRememberKey(bool keyChanged) {
    ApplyFlag(app_.rememberEncryptionKey, values_.rememberKey, kKeyRememberEncryptionKey);
    const char* path = app_.keyFilePath.c_str();
    if (app_.rememberEncryptionKey.load() != 0) {
      if (keyChanged || !FileExists(path) || Unsaved(kKeyRememberEncryptionKey)) {
        NoteStore(PrepareEncryptionKeyStore);
      }
    } else {
      RemoveCredentialFile(app_, app_.keyFilePath);  // reports a file left behind
    }
  }

  // Notes the store `prepare` makes (nothing to store, or a failure it reported, notes none):
  // it is sealed and synced on the worker, not on this thread.
  void NoteStore(bool (*prepare)(AppGlobals&, CredentialStore*)) {
    CredentialStore store;
    if (prepare(app_, &store)) stores_.push_back(std::move(store));
  }

  // The tree, the paths, the log and both lists move below `folder`; the old folder is left.
  bool MoveProfileFolder(const vqString& folder) {
    if (!IsDirectory(folder.c_str()) && MakeDirectoryPath(folder.c_str()) != 0) {
      vqMessageBox::Show("Cannot make new profile directory", " ", " ");
      return false;
    }
    app_.SetBaseFolder(folder);
    CreateFolders(app_);
    app_.BuildFilePaths();
    const vqString logPath(app_.logPath);
    app_.OpenLog(logPath);
    app_.prevConnDb = OpenDatabase(app_, app_.prevConnDbPath, std::move(app_.prevConnDb), 0);
    app_.inviteDb = OpenDatabase(app_, app_.inviteDbPath, std::move(app_.inviteDb), 0);
    Put(kKeyProfileDirectory, folder);
    return true;
  }

  AppGlobals& app_;
  const PreferenceValues& values_;
  std::vector<vqProfileSetting> pending_;  // the changed keys, in the order applied
  std::vector<CredentialStore> stores_;    // the credential files to store, in that order
  const std::vector<vqString> unsaved_;    // what the last save could not write
};

// The keys that stay to be saved after `save`: those `left` before it, those of a rewrite that
// failed, and the Remember setting of each credential file not stored (the next commit stores it
// again).
std::vector<vqString> UnsavedKeys(const AppGlobals& app, std::vector<vqString> left,
                                  const ConfigSave& save) {
  std::vector<vqString> keys = std::move(left);
  auto note = [&keys](const vqString& key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  };
  if (save.rewrite.failed) {
    for (const vqString& key : save.rewrite.unwritten) note(key);
  }
  for (const CredentialStoreOutcome& store : save.credentials) {
    if (store.written) continue;
    if (store.path == app.keyFilePath) note(vqString(kKeyRememberEncryptionKey));
    if (store.path == app.mailCredentialPath) note(vqString(kKeyRememberMailUsername));
  }
  return keys;
}

// Once per commit: the reports of credential files not stored, the report of the configuration
// file, and the box that names the settings in use but not written.
void TellUnsavedSettings(AppGlobals& app, const ConfigSave& save) {
  for (const CredentialStoreOutcome& store : save.credentials) TellCredentialStore(app, store);
  const ConfigRewrite& rewrite = save.rewrite;
  TellConfigRewrite(app, rewrite);
  if (rewrite.unwritten.empty()) return;
  vqString box("Cannot write to the ");
  box << rewrite.path << " file!\n";
  vqString keys;
  for (const vqString& key : rewrite.unwritten) {
    if (!keys.IsEmpty()) keys << ", ";
    keys << key;
  }
  keys << "\n";
  vqMessageBox::Show(box.c_str(), "These settings are in use but were not saved: ", keys.c_str());
}

}  // namespace

bool StartPreferenceCommit(AppGlobals& app, const PreferenceValues& values,
                           const EnvironmentView& environment, ConfigRewriteWorker& rewriter,
                           std::function<void(int applied)> done) {
  if (rewriter.Busy()) return false;
  if (std::optional<PreferenceRefusal> refusal = CheckPreferences(app, values, environment)) {
    vqMessageBox::Show(refusal->message.c_str(), refusal->text1.c_str(), refusal->text2.c_str());
    return false;
  }
  const ProfileFolderPlan folderPlan = PlanProfileFolder(app, values.profileFolder, environment);
  PreferenceCommit commit(app, values);
  const int applied = commit.Apply(folderPlan) ? 1 : 0;
  std::vector<vqString> left = commit.UnsavedLeft();
  // Also the keys applied before a failed folder move are written.
  return rewriter.Start(app.iniPath, app.waits.configLockWaitMs.load(), commit.TakeKeys(),
                        [&app, applied, left = std::move(left),
                         done = std::move(done)](const ConfigSave& save) {
                          app.unsavedSettings = UnsavedKeys(app, left, save);
                          TellUnsavedSettings(app, save);
                          done(applied);
                        },
                        commit.TakeStores());
}

bool StartPreferenceCommit(AppGlobals& app, const PreferenceValues& values,
                           ConfigRewriteWorker& rewriter, std::function<void(int applied)> done) {
  return StartPreferenceCommit(app, values, ProcessEnvironment(), rewriter, std::move(done));
}
