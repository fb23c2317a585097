/*
 * Reads one variable through secure_getenv, which returns null under raised privileges, and copies
 * its text.
 */
#include "support/platform/environment.h"

#include <stdlib.h>

bool ReadEnvironmentVariable(const char* name, std::string* value) {
  value->clear();
  if (name == nullptr) return false;
  const char* found = ::secure_getenv(name);
  if (found == nullptr) return false;
  value->assign(found);
  return true;
}
