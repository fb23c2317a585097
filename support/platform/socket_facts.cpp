/*
 * Makes and closes a trial TCP socket, then asks uname and getrlimit, gathering the answers in one
 * SocketFacts. The three probes are independent, so a failure in one does not stop the others.
 * ReadReleaseNumber advances a shared cursor through the release text, and the minor number is
 * read only when a dot follows the major.
 */
#include "support/platform/socket_facts.h"

#include <errno.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>

namespace {

// Reads one decimal number at `text`, moving past it; 0 when none is there.
int ReadReleaseNumber(const char*& text) {
  int value = 0;
  while (*text >= '0' && *text <= '9') {
    const int digit = *text - '0';
    // Saturates instead of overflowing: 214748364 then 7 gives 2147483647, while 214748364 then 8
    // exceeds the bound and stays at INT_MAX.
    value = value > (INT_MAX - digit) / 10 ? INT_MAX : value * 10 + digit;
    ++text;
  }
  return value;
}

}  // namespace

SocketFacts ReadSocketFacts() {
  SocketFacts facts;
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    facts.available = true;
    ::close(probe);
  } else {
    facts.error = errno;
  }

  struct utsname names {};
  if (::uname(&names) == 0) {
    facts.systemName = names.sysname;
    facts.release = names.release;
    const char* text = names.release;
    facts.releaseMajor = ReadReleaseNumber(text);
    if (*text == '.') {
      ++text;
      facts.releaseMinor = ReadReleaseNumber(text);
    }
  }

  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    facts.maxSockets = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX
                           ? INT_MAX
                           : static_cast<int>(limit.rlim_cur);
  }
  return facts;
}
