/*
 * Checks the text SocketInfoText makes from a SocketFacts: a six-line report when a socket was
 * available, and otherwise two failure lines.
 */
#include "mainwindow/socket_info.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Version, description and socket count come from the facts; the requested version, the status and
// the datagram size do not.
TEST(SocketInfoTest, SixLinesFromTheFacts) {
  SocketFacts facts;
  facts.available = true;
  facts.releaseMajor = 6;
  facts.releaseMinor = 1;
  facts.systemName = "Linux";
  facts.release = "6.1.0-18-amd64";
  facts.maxSockets = 1024;
  EXPECT_EQ(SocketInfoText(facts),
            "WinSock Version Requested: 1.1\n"
            "Current WinSock Version: 6.1\n"
            "Description: Linux 6.1.0-18-amd64\n"
            "System Status: Running\n"
            "Max number of sockets: 1024\n"
            "MAX UDP datagram size: 65507\n");

  // An unlimited descriptor count arrives clamped; a long release text is kept whole.
  facts.maxSockets = INT_MAX;
  // Far longer than a usual release text, so a fixed-size buffer in the formatting would show up
  // as a cut line.
  facts.release = std::string(300, 'r');
  const std::string text = SocketInfoText(facts);
  EXPECT_NE(text.find("Description: Linux " + std::string(300, 'r') + "\n"), std::string::npos);
  EXPECT_NE(text.find("Max number of sockets: 2147483647\n"), std::string::npos);
}

// systemName is filled in but must not appear: without a socket only the error number is used.
TEST(SocketInfoTest, NoSocketGivesTheFailureLinesWithTheError) {
  SocketFacts facts;
  facts.available = false;
  facts.error = 24;
  facts.systemName = "Linux";
  EXPECT_EQ(SocketInfoText(facts), "Could not initialize wsock32.dll\nWinSock Error: 24\n");
}

}  // namespace
