#include "support/platform/account_home.h"

#include <errno.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

bool ReadAccountHome(std::string* home) {
  home->clear();
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 1024);
  struct passwd entry;
  struct passwd* found = nullptr;
  int error;
  // A buffer too small for the entry is grown; the bound keeps a broken database from taking
  // all memory.
  while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) ==
             ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  if (error != 0 || found == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] == '\0') {
    return false;
  }
  home->assign(entry.pw_dir);
  return true;
}
