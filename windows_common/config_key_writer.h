// ConfigKeyWriter: how the windows write a changed setting into the configuration file at once,
// key by key, through a short-lived profile on AppGlobals::iniPath (separator "=", comment
// character '#', comments on). Key names come from app/config_keys.h; flags are written as
// "TRUE" and "FALSE", numbers in decimal.
//
// A missing configuration file is first created empty (mode 0600, only when nothing of that name
// exists). One writer serves one command: its first failed write reports "Cannot write
// configuration file " + path (lock flag 0); later failures of the same writer say nothing more.
// A failed write leaves the file as it was. Each write waits at most AppWaits::configLockWaitMs
// for another instance that holds the file; a writer made with a `whileWaiting` step runs it
// between short slices of that wait (the preferences turn the event loop there); once a write
// gave up that wait, the writer's later writes only try the lock (one command waits once). A
// write that went ahead without a lock (a file system without locks) is told once
// (TellWrittenWithoutLock).
//
// Thread safety: GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "support/files/profile.h"
#include "support/text/vq_string.h"

class AppGlobals;

class ConfigKeyWriter {
 public:
  explicit ConfigKeyWriter(AppGlobals& app, std::function<void()> whileWaiting = nullptr);
  ConfigKeyWriter(const ConfigKeyWriter&) = delete;
  ConfigKeyWriter& operator=(const ConfigKeyWriter&) = delete;

  // Each writes one key; true when the file holds the new value.
  bool WriteText(const char* key, const vqString& value);
  bool WriteText(const char* key, const char* value);
  bool WriteFlag(const char* key, bool value);
  bool WriteNumber(const char* key, int value);
  // Writes all `settings` in one rewrite of the file (vqProfile::SetTexts): all or none.
  bool WriteSettings(const std::vector<vqProfileSetting>& settings);
  // Writes, in one rewrite with one wait, every one of `settings` whose value the file can hold
  // (vqProfile::Writable). Returns the keys left unwritten, in the given order: those the file
  // could not hold, and all of them when the rewrite failed (a failure is reported like any
  // failed write). Nothing for no settings.
  std::vector<vqString> WriteWhatTheFileHolds(const std::vector<vqProfileSetting>& settings);

  // True once any write of this writer failed.
  bool Failed() const { return failed_; }
  const vqString& Path() const { return path_; }

 private:
  // Creates the file when it is missing; false when it cannot be.
  bool EnsureFile();
  // Takes the outcome of one write; reports the first failure.
  bool Outcome(bool written);

  AppGlobals& app_;
  vqString path_;
  vqProfile profile_;
  bool failed_ = false;
};
