#include "app/environment_view.h"

#include "support/platform/environment.h"

bool ProcessEnvironment::Lookup(const char* name, vqString& value) const {
  std::string found;
  const bool set = ReadEnvironmentVariable(name, &found);
  value = found.c_str();
  return set;
}

bool FixedEnvironment::Lookup(const char* name, vqString& value) const {
  value.Reset();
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
