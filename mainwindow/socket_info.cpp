/*
 * Formats socket facts as the text of an information box, or as two error lines when they are
 * marked unavailable.
 */
#include "mainwindow/socket_info.h"

#include <cstdio>

namespace {

// The largest payload of one UDP datagram over IPv4: 65535 less the IP and UDP headers.
constexpr int kMaxUdpDatagram = 65507;

}  // namespace

std::string SocketInfoText(const SocketFacts& facts) {
  if (!facts.available) {
    char text[96];
    std::snprintf(text, sizeof text, "Could not initialize wsock32.dll\nWinSock Error: %d\n",
                  facts.error);
    return text;
  }
  std::string description = facts.systemName;
  if (!facts.release.empty()) description += (description.empty() ? "" : " ") + facts.release;
  // The 256 spare bytes hold the fixed wording, the numbers and the terminating null around a
  // description of any length.
  std::string text(description.size() + 256, '\0');
  const int length =
      std::snprintf(text.data(), text.size(),
                    "WinSock Version Requested: %d.%d\nCurrent WinSock Version: %d.%d\n"
                    "Description: %s\nSystem Status: %s\nMax number of sockets: %d\n"
                    "MAX UDP datagram size: %d\n",
                    1, 1, facts.releaseMajor, facts.releaseMinor, description.c_str(), "Running",
                    facts.maxSockets, kMaxUdpDatagram);
  // Cuts the unused padding down to the length snprintf reports; a negative result, its error
  // sign, gives an empty text.
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}
