#include "windows_common/config_key_writer.h"

#include <utility>

#include "app/app_globals.h"
#include "app/lock_free_notice.h"
#include "app/report.h"
#include "support/platform/exclusive_create.h"

ConfigKeyWriter::ConfigKeyWriter(AppGlobals& app, std::function<void()> whileWaiting)
    : app_(app), path_(app.iniPath) {
  profile_.SetFileName(path_.c_str());
  profile_.SetLockWait(app.waits.configLockWaitMs.load(), std::move(whileWaiting));
}

bool ConfigKeyWriter::WriteText(const char* key, const vqString& value) {
  return Outcome(EnsureFile() && profile_.SetText(key, value) > 0);
}

bool ConfigKeyWriter::WriteText(const char* key, const char* value) {
  return WriteText(key, vqString(value != nullptr ? value : ""));
}

bool ConfigKeyWriter::WriteFlag(const char* key, bool value) {
  return WriteText(key, value ? "TRUE" : "FALSE");
}

bool ConfigKeyWriter::WriteNumber(const char* key, int value) {
  return Outcome(EnsureFile() && profile_.SetNumber(key, value) > 0);
}

bool ConfigKeyWriter::WriteSettings(const std::vector<vqProfileSetting>& settings) {
  return Outcome(EnsureFile() && profile_.SetTexts(settings.data(), settings.size()) == 1);
}

std::vector<vqString> ConfigKeyWriter::WriteWhatTheFileHolds(
    const std::vector<vqProfileSetting>& settings) {
  std::vector<vqProfileSetting> holdable;
  std::vector<vqString> unheld;
  for (const vqProfileSetting& setting : settings) {
    if (profile_.Writable(setting.key, setting.value)) {
      holdable.push_back(setting);
    } else {
      unheld.push_back(setting.key);
    }
  }
  const bool written = holdable.empty() ||
                       (EnsureFile() && profile_.SetTexts(holdable.data(), holdable.size()) == 1);
  // A value the file cannot hold is a failed write as well.
  (void)Outcome(written && unheld.empty());
  if (written) return unheld;
  std::vector<vqString> unwritten;
  for (const vqProfileSetting& setting : settings) unwritten.push_back(setting.key);
  return unwritten;
}

bool ConfigKeyWriter::EnsureFile() {
  if (path_.Length() == 0) return false;
  bool exists = false;
  if (SysFileCell* created = SysFileCreateNew(path_.c_str(), &exists)) {
    SysFileClose(created);
    return true;
  }
  return exists;
}

bool ConfigKeyWriter::Outcome(bool written) {
  if (written && profile_.WroteWithoutLock()) TellWrittenWithoutLock(app_, path_.c_str());
  // One command waits for another instance once: its later writes only try the lock.
  if (!written && profile_.LockTimedOut()) profile_.SetLockWait(0, nullptr);
  if (!written && !failed_) {
    failed_ = true;
    vqString text("Cannot write configuration file ");
    text << path_;
    Report(app_, 0, text.c_str());
  }
  return written;
}
