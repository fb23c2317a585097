#include "windows_common/config_key_writer.h"

#include "app/app_globals.h"
#include "app/lock_free_notice.h"
#include "app/report.h"
#include "support/platform/exclusive_create.h"

ConfigKeyWriter::ConfigKeyWriter(AppGlobals& app) : app_(app), path_(app.iniPath) {
  profile_.SetFileName(path_.c_str());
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
  if (!written && !failed_) {
    failed_ = true;
    vqString text("Cannot write configuration file ");
    text << path_;
    Report(app_, 0, text.c_str());
  }
  return written;
}
