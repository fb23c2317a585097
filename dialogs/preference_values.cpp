/*
 * Carries settings from AppGlobals to the panel and tells whether the panel's copy has moved away
 * from them; AppGlobals is only read. StoredPreferenceValues makes the copy, PutBuiltInPreferences
 * overwrites part of one, and PreferencesModified compares one with the settings in use at that
 * moment. Loading and comparing must agree on how each field is shown, or an untouched panel would
 * count as changed.
 */
#include "dialogs/preference_values.h"

#include "app/app_globals.h"

PreferenceValues::PreferenceValues() {
  sessionKey.MarkSecret();
  mailPassword.MarkSecret();
}

// The check, the commit and the comparison all read the port through here, so "05000" is no change
// from 5000.
int PortNumberOf(const vqString& text) { return text.ToInt(); }

PreferenceValues StoredPreferenceValues(const AppGlobals& app) {
  PreferenceValues values;
  values.screenName = app.CopyShared(app.screenName);
  values.portText << app.chatPort.load();
  values.sessionKey = app.CopyShared(app.sessionKey);
  values.banner = app.CopyShared(app.bannerText);
  values.profileFolder = app.baseFolder;
  values.audio = app.enableAudio.load() != 0;
  values.uploads = app.allowUploads.load() != 0;
  values.autoLaunch = app.autoLaunch.load() != 0;
  values.echoKeys = app.allowViewableKey.load() != 0;
  values.mailServer = app.mailServer;
  values.returnAddress = app.returnAddress;
  values.ipAddress = app.CopyShared(app.userIpAddress);
  values.rememberMail = app.rememberMailUsername.load() != 0;
  values.mailUser = app.CopyShared(app.smtpUserName);
  vqString password = app.CopyShared(app.smtpPassword);
  password.MarkSecret();
  if (!password.IsEmpty()) values.mailPassword = kStoredPasswordPlaceholder;
  values.logging = app.enableLogging.load() != 0;
  // A mode the panel does not offer shows as its first choice.
  const int mode = app.encryptionMode.load();
  // With a stored mode of 7 the panel shows 1, and PreferencesModified then reports a change
  // before the user touches anything.
  values.encryptionMode =
      mode >= kFirstEncryptionMode && mode <= kLastEncryptionMode ? mode : kFirstEncryptionMode;
  values.rememberKey = app.rememberEncryptionKey.load() != 0;
  return values;
}

void PutBuiltInPreferences(const AppGlobals& app, PreferenceValues& values) {
  // The field already holds a port and << appends: without vqClear, "5000" followed by 6000 would
  // read "50006000".
  values.portText << vqClear << app.defaultChatPort.load();
  values.sessionKey = app.defaultSessionKey;
  values.audio = 1;
  values.uploads = 1;
  values.logging = 0;
  values.autoLaunch = 1;
  values.echoKeys = 1;
  values.rememberMail = 1;
  values.rememberKey = 1;
  values.encryptionMode = app.defaultEncryptionMode.load();
}

namespace {

// Both sides are reduced to on or off first, so a 2 and a 1 count as equal.
bool FlagDiffers(int shown, const std::atomic<int>& member) {
  return (shown != 0) != (member.load() != 0);
}

// The password field is unchanged while it holds what the panel put there.
bool PasswordDiffers(const AppGlobals& app, const vqString& shown) {
  vqString stored = app.CopyShared(app.smtpPassword);
  stored.MarkSecret();
  // With a password stored, the placeholder means no change and an empty field means a change;
  // with none stored, an empty field means no change.
  const char* loaded = stored.IsEmpty() ? "" : kStoredPasswordPlaceholder;
  return shown != loaded;
}

}  // namespace

int PreferencesModified(const AppGlobals& app, const PreferenceValues& values) {
  // The folder is compared as typed, so "~/p" counts as a change even where PlanProfileFolder
  // finds that it names the configured folder. The server field likewise differs once a port is
  // typed after the host, since the stored text is the host alone.
  const bool differs =
      values.profileFolder != app.baseFolder ||
      values.screenName != app.CopyShared(app.screenName) ||
      PortNumberOf(values.portText) != app.chatPort.load() ||
      values.sessionKey != app.CopyShared(app.sessionKey) || values.mailServer != app.mailServer ||
      values.returnAddress != app.returnAddress ||
      values.banner != app.CopyShared(app.bannerText) ||
      FlagDiffers(values.audio, app.enableAudio) || FlagDiffers(values.uploads, app.allowUploads) ||
      values.ipAddress != app.CopyShared(app.userIpAddress) ||
      values.mailUser != app.CopyShared(app.smtpUserName) ||
      values.encryptionMode != app.encryptionMode.load() ||
      FlagDiffers(values.logging, app.enableLogging) ||
      FlagDiffers(values.autoLaunch, app.autoLaunch) ||
      FlagDiffers(values.rememberKey, app.rememberEncryptionKey) ||
      FlagDiffers(values.rememberMail, app.rememberMailUsername) ||
      FlagDiffers(values.echoKeys, app.allowViewableKey) ||
      PasswordDiffers(app, values.mailPassword);
  // Settings in use that the last save could not write are still to be saved.
  return differs || !app.unsavedSettings.empty() ? 1 : 0;
}
