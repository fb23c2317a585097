// EnvironmentView: the environment variables start-up reads, seen through a small interface so
// that tests can fill their own instead of changing the process's.
#pragma once

#include <map>
#include <string>

#include "support/text/vq_string.h"

class EnvironmentView {
 public:
  virtual ~EnvironmentView() = default;
  // True with the value in `value` when `name` is set (an empty value too); false with `value`
  // empty when it is not (or `name` is null).
  virtual bool Lookup(const char* name, vqString& value) const = 0;
  // True with the home folder the user database gives the account in `home`; false with `home`
  // empty when it gives none.
  virtual bool AccountHome(vqString& home) const = 0;
};

// The process's own environment and account. Any thread.
class ProcessEnvironment final : public EnvironmentView {
 public:
  bool Lookup(const char* name, vqString& value) const override;
  bool AccountHome(vqString& home) const override;
};

// An environment filled by its user (tests); its account has no home until one is set. Not
// thread-safe while it is being filled.
class FixedEnvironment final : public EnvironmentView {
 public:
  // Sets `name` (an empty value is set too); Unset removes it.
  void Set(const std::string& name, const std::string& value) { values_[name] = value; }
  void Unset(const std::string& name) { values_.erase(name); }
  void SetAccountHome(const std::string& home) { accountHome_ = home; }
  bool Lookup(const char* name, vqString& value) const override;
  bool AccountHome(vqString& home) const override;

 private:
  std::map<std::string, std::string> values_;
  std::string accountHome_;
};

// The user's home folder: $HOME when it is absolute; else (unset, empty or relative, which would
// put the user's files below whatever folder the program happens to run in) the account's home
// from the user database when that is absolute; else empty. One trailing separator is removed.
vqString HomeFolder(const EnvironmentView& environment);

// Empties `out`; when `name` is set in `environment`, copies its value into `out` and returns 1
// (an empty value gives 1 and an empty text); otherwise returns 0.
int GetEnvString(const EnvironmentView& environment, const char* name, vqString& out);
