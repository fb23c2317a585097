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
};

// The process's own environment. Any thread.
class ProcessEnvironment final : public EnvironmentView {
 public:
  bool Lookup(const char* name, vqString& value) const override;
};

// An environment filled by its user (tests). Not thread-safe while it is being filled.
class FixedEnvironment final : public EnvironmentView {
 public:
  // Sets `name` (an empty value is set too); Unset removes it.
  void Set(const std::string& name, const std::string& value) { values_[name] = value; }
  void Unset(const std::string& name) { values_.erase(name); }
  bool Lookup(const char* name, vqString& value) const override;

 private:
  std::map<std::string, std::string> values_;
};

// Empties `out`; when `name` is set in `environment`, copies its value into `out` and returns 1
// (an empty value gives 1 and an empty text); otherwise returns 0.
int GetEnvString(const EnvironmentView& environment, const char* name, vqString& out);
