// Facts about the system's sockets for the socket information box: the kernel's name and
// release, how many descriptors (and so sockets) the process may hold, and whether a TCP socket
// can be made at all.
#pragma once

#include <string>

struct SocketFacts {
  // True when a TCP socket could be made (and was closed again); false with `error` the errno.
  bool available = false;
  int error = 0;
  // The kernel release's first two numbers ("6.1.0-18-amd64" gives 6 and 1; 0 where missing).
  int releaseMajor = 0;
  int releaseMinor = 0;
  // The system's name and its release text ("Linux", "6.1.0-18-amd64"); empty when unreadable.
  std::string systemName;
  std::string release;
  // The soft limit on open descriptors, clamped to int (unlimited gives the int maximum); 0 when
  // it cannot be read.
  int maxSockets = 0;
};

// Reads the facts above. Any thread.
SocketFacts ReadSocketFacts();
