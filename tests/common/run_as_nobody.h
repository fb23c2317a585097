// Test helper: runs a check in a child process under an unprivileged user, so that permission
// cases (an unreadable folder, a read-only file) mean something when the tests run as root, as CI
// does. The check returns true for success; the parent sees its result.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// The "nobody" user and group of Debian.
inline constexpr uid_t kNobodyId = 65534;

// True when the caller is root and the checks below will switch users.
inline bool RunningAsRoot() { return geteuid() == 0; }

// Runs `check` as `nobody` when the caller is root, else directly. Returns the check's result;
// false when the child cannot be started or cannot drop its privileges.
inline bool RunAsNobody(const std::function<bool()>& check) {
  if (!RunningAsRoot()) return check();
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobodyId, kNobodyId, kNobodyId) != 0 ||
        setresuid(kNobodyId, kNobodyId, kNobodyId) != 0) {
      _exit(2);
    }
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
