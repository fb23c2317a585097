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

// Runs `check` as `nobody` when the caller is root, else directly, and returns its number: 0 for
// success, or (1 to 200) the step that failed, so that a failure says where. 250 when the child
// cannot drop its privileges, 251 when it cannot be started or did not end normally.
inline int RunAsNobodyStep(const std::function<int()>& check) {
  if (!RunningAsRoot()) return check();
  pid_t child = fork();
  if (child < 0) return 251;
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(kNobodyId, kNobodyId, kNobodyId) != 0 ||
        setresuid(kNobodyId, kNobodyId, kNobodyId) != 0) {
      _exit(250);
    }
    _exit(check());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 251;
}

// As RunAsNobodyStep, for a check that tells only whether it succeeded; false when the child
// cannot be started or cannot drop its privileges.
inline bool RunAsNobody(const std::function<bool()>& check) {
  return RunAsNobodyStep([&check] { return check() ? 0 : 1; }) == 0;
}
