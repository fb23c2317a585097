// ConfigKeyWriter: how the windows write a changed setting into the configuration file at once,
// key by key, through a short-lived profile on AppGlobals::iniPath (separator "=", comment
// character '#', comments on). Key names come from app/config_keys.h; flags are written as
// "TRUE" and "FALSE", numbers in decimal.
//
// A missing configuration file is first created empty (mode 0600, only when nothing of that name
// exists). One writer serves one command: its first failed write reports "Cannot write
// configuration file " + path (lock flag 0); later failures of the same writer say nothing more.
// A failed write leaves the file as it was. Each write waits at most AppWaits::configLockWaitMs
// for another instance that holds the file; once a write gave up that wait, the writer's later
// writes only try the lock (one command waits once). A write that went ahead without a lock (a
// file system without locks) is told once (TellWrittenWithoutLock).
//
// RewriteConfigFile is the rewrite of many keys alone, for a worker: it touches no AppGlobals and
// tells nothing; TellConfigRewrite then tells its outcome on the GUI thread as a writer would.
//
// Thread safety: ConfigKeyWriter and TellConfigRewrite on the GUI thread only; RewriteConfigFile on
// any thread.
#pragma once

#include <vector>

#include "support/files/profile.h"
#include "support/text/vq_string.h"

class AppGlobals;

// What one RewriteConfigFile did.
struct ConfigRewrite {
  vqString path;                    // the configuration file
  std::vector<vqString> unwritten;  // the keys not written, in the order given
  bool failed = false;              // the file could not be written: every key is unwritten
  bool withoutLock = false;         // written on a file system without locks
};

// Writes, in one rewrite of the configuration file at `path` with one wait of at most
// `lockWaitMs` for another instance that holds it, every one of `settings` whose value the file
// can hold (vqProfile::Writable); a missing file is first created empty (mode 0600). Unwritten
// are the keys the file could not hold, and all of them when the rewrite failed (`failed`; the
// file is then left as it was). Nothing is written for no settings. Any thread.
ConfigRewrite RewriteConfigFile(const vqString& path, int lockWaitMs,
                                const std::vector<vqProfileSetting>& settings);

// Tells `rewrite`'s outcome as a ConfigKeyWriter tells its own writes: the failure report when a
// key was not written, the notice of a file system without locks when the file was written
// without one. GUI thread.
void TellConfigRewrite(AppGlobals& app, const ConfigRewrite& rewrite);

class ConfigKeyWriter {
 public:
  explicit ConfigKeyWriter(AppGlobals& app);
  ConfigKeyWriter(const ConfigKeyWriter&) = delete;
  ConfigKeyWriter& operator=(const ConfigKeyWriter&) = delete;

  // Each writes one key; true when the file holds the new value.
  bool WriteText(const char* key, const vqString& value);
  bool WriteText(const char* key, const char* value);
  bool WriteFlag(const char* key, bool value);
  bool WriteNumber(const char* key, int value);
  // Writes all `settings` in one rewrite of the file (vqProfile::SetTexts): all or none.
  bool WriteSettings(const std::vector<vqProfileSetting>& settings);

  // True once any write of this writer failed.
  bool Failed() const { return failed_; }
  const vqString& Path() const { return path_; }

 private:
  // Takes the outcome of one write; reports the first failure.
  bool Outcome(bool written);

  AppGlobals& app_;
  vqString path_;
  vqProfile profile_;
  bool failed_ = false;
};
