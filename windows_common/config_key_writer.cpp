/*
 * Writes settings into the configuration file in two ways. ConfigKeyWriter serves one command on
 * the GUI thread and passes each write's result through Outcome, which does the reporting.
 * RewriteConfigFile works on a profile of its own and returns a ConfigRewrite, which
 * TellConfigRewrite later turns into the same reports.
 */
#include "windows_common/config_key_writer.h"

#include "app/app_globals.h"
#include "app/lock_free_notice.h"
#include "app/report.h"
#include "support/platform/exclusive_create.h"

namespace {

// Creates the file when it is missing; false when it cannot be.
bool EnsureFile(const vqString& path) {
  if (path.Length() == 0) return false;
  bool exists = false;
  // Creating is itself the test for existence, so no gap lies between a check and the creation. A
  // null result with `exists` set means the file was already there, which counts as success.
  if (SysFileCell* created = SysFileCreateNew(path.c_str(), &exists)) {
    SysFileClose(created);
    return true;
  }
  return exists;
}

void ReportWriteFailure(AppGlobals& app, const vqString& path) {
  vqString text("Cannot write configuration file ");
  text << path;
  Report(app, 0, text.c_str());
}

}  // namespace

// Settings are first split by whether the file can hold them, and only the holdable ones are
// written. If ScreenName can be held and Banner cannot, ScreenName is written, `unwritten` is
// {Banner} and `failed` stays false.
ConfigRewrite RewriteConfigFile(const vqString& path, int lockWaitMs,
                                const std::vector<vqProfileSetting>& settings) {
  vqProfile profile;
  profile.SetFileName(path.c_str());
  profile.SetLockWait(lockWaitMs);
  std::vector<vqProfileSetting> holdable;
  ConfigRewrite rewrite;
  rewrite.path = path;
  for (const vqProfileSetting& setting : settings) {
    if (profile.Writable(setting.key, setting.value)) {
      holdable.push_back(setting);
    } else {
      rewrite.unwritten.push_back(setting.key);
    }
  }
  // Returning here also avoids creating an empty file when there is nothing to write.
  if (holdable.empty()) return rewrite;
  if (EnsureFile(path) && profile.SetTexts(holdable.data(), holdable.size()) == 1) {
    rewrite.withoutLock = profile.WroteWithoutLock();
    return rewrite;
  }
  rewrite.failed = true;
  // The list may already hold the refused keys; clearing it first keeps them from appearing twice
  // and restores the given order.
  rewrite.unwritten.clear();
  for (const vqProfileSetting& setting : settings) rewrite.unwritten.push_back(setting.key);
  return rewrite;
}

void TellConfigRewrite(AppGlobals& app, const ConfigRewrite& rewrite) {
  if (rewrite.withoutLock) TellWrittenWithoutLock(app, rewrite.path.c_str());
  // Tests `unwritten` rather than `failed`, so a single key the file could not hold is reported
  // too.
  if (!rewrite.unwritten.empty()) ReportWriteFailure(app, rewrite.path);
}

ConfigKeyWriter::ConfigKeyWriter(AppGlobals& app) : app_(app), path_(app.iniPath) {
  profile_.SetFileName(path_.c_str());
  profile_.SetLockWait(app.waits.configLockWaitMs.load());
}

bool ConfigKeyWriter::WriteText(const char* key, const vqString& value) {
  // The file must exist before the profile writes; if it cannot be created, the write is not tried
  // and counts as failed.
  return Outcome(EnsureFile(path_) && profile_.SetText(key, value) > 0);
}

bool ConfigKeyWriter::WriteText(const char* key, const char* value) {
  // A null value is written as empty text.
  return WriteText(key, vqString(value != nullptr ? value : ""));
}

bool ConfigKeyWriter::WriteFlag(const char* key, bool value) {
  return WriteText(key, value ? "TRUE" : "FALSE");
}

bool ConfigKeyWriter::WriteNumber(const char* key, int value) {
  return Outcome(EnsureFile(path_) && profile_.SetNumber(key, value) > 0);
}

bool ConfigKeyWriter::WriteSettings(const std::vector<vqProfileSetting>& settings) {
  return Outcome(EnsureFile(path_) && profile_.SetTexts(settings.data(), settings.size()) == 1);
}

// Must run straight after the write, since it asks the profile how that write went.
bool ConfigKeyWriter::Outcome(bool written) {
  if (written && profile_.WroteWithoutLock()) TellWrittenWithoutLock(app_, path_.c_str());
  // One command waits for another instance once: its later writes only try the lock.
  if (!written && profile_.LockTimedOut()) profile_.SetLockWait(0);
  if (!written && !failed_) {
    failed_ = true;
    ReportWriteFailure(app_, path_);
  }
  return written;
}
