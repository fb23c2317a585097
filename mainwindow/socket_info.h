// The text of the socket information box (Help menu), made from the system's socket facts.
#pragma once

#include <string>

#include "support/platform/socket_facts.h"

// The box's caption.
inline constexpr const char* kSocketInfoCaption = "WinSock Information";

// Six lines: the version asked for (1.1), the kernel's release as the current version, the
// system's name and release, the status "Running", the descriptor limit and the largest UDP
// datagram (65507). When no socket can be made: the two failure lines with the system's error.
std::string SocketInfoText(const SocketFacts& facts);
