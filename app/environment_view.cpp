/*
 * Answers variable and home lookups from the process or from a filled map, overwriting the
 * caller's text even on a miss, so that no stale value reaches HomeFolder's tests.
 */
#include "app/environment_view.h"

#include "app/folders.h"
#include "support/platform/account_home.h"
#include "support/platform/environment.h"

bool ProcessEnvironment::Lookup(const char* name, vqString& value) const {
  std::string found;
  const bool set = ReadEnvironmentVariable(name, &found);
  value = found.c_str();
  return set;
}

bool ProcessEnvironment::AccountHome(vqString& home) const {
  std::string found;
  const bool known = ReadAccountHome(&found);
  home = found.c_str();
  return known;
}

bool FixedEnvironment::AccountHome(vqString& home) const {
  home = accountHome_.c_str();
  return !accountHome_.empty();
}

bool FixedEnvironment::Lookup(const char* name, vqString& value) const {
  value.Reset();
  // Checked before find, which would build a std::string from the null pointer: undefined
  // behaviour.
  if (name == nullptr) return false;
  const auto found = values_.find(name);
  if (found == values_.end()) return false;
  value = found->second.c_str();
  return true;
}

int GetEnvString(const EnvironmentView& environment, const char* name, vqString& out) {
  out.Reset();
  return environment.Lookup(name, out) ? 1 : 0;
}

vqString HomeFolder(const EnvironmentView& environment) {
  vqString home;
  // An empty text starts with its terminator, so one test turns away empty and relative values
  // alike: HOME=work asks the account, while HOME=/home/ann/ ends as /home/ann.
  if (GetEnvString(environment, "HOME", home) == 0 || home.c_str()[0] != '/') {
    if (!environment.AccountHome(home) || home.c_str()[0] != '/') home.Reset();
  }
  StripTrailingSeparator(home);
  return home;
}
