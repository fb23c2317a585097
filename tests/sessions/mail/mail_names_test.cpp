#include "sessions/mail/mail_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MailNamesTest, AddressesGoOutInOnePairOfAngleBrackets) {
  const struct {
    const char* given;
    const char* sent;
  } cases[] = {
      {"a@x", "<a@x>"},   {"<a@x>", "<a@x>"}, {"<a@x", "<a@x>"},
      {"a@x>", "<a@x>"},  {"", "<>"},         {"<", "<>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(BracketAddress(vqString(c.given)).c_str()), c.sent) << c.given;
  }
}

TEST(MailNamesTest, TheGreetingNameFollowsItsOrderOfChoice) {
  const struct {
    bool authenticated;
    const char* userIpAddress;
    const char* publicAddress;
    const char* mailServer;
    const char* name;
  } cases[] = {
      // With a login: the configured address, then the public one found while hosting.
      {true, "host.example.test", "198.51.100.4", "mail.example.test", "host.example.test"},
      {true, "1.2.3.4", "", "mail.example.test", "[1.2.3.4]"},
      {true, "", "198.51.100.4", "mail.example.test", "[198.51.100.4]"},
      // Without either, and always without a login: the server's name less its first label.
      {true, "", "", "mail.example.test", "example.test"},
      {false, "1.2.3.4", "198.51.100.4", "mail.example.test", "example.test"},
      {false, "", "", "localhost", "localhost"},
      {false, "", "", "smtp.mail.example.test", "mail.example.test"},
      // A server given by its address has no domain: the connection's own address stands in.
      {false, "", "", "127.0.0.1", "[10.0.0.5]"},
      {true, "", "", "192.0.2.25", "[10.0.0.5]"},
      {false, "", "", "mail.", "[10.0.0.5]"},
      // Not a dotted address, so not a literal.
      {true, "1.2.3", "", "mail.example.test", "1.2.3"},
  };
  for (const auto& c : cases) {
    const vqString name = MailGreetingName(c.authenticated, vqString(c.userIpAddress),
                                           vqString(c.publicAddress), vqString(c.mailServer),
                                           vqString("10.0.0.5"));
    EXPECT_EQ(std::string(name.c_str()), c.name)
        << c.authenticated << " " << c.userIpAddress << " " << c.publicAddress << " "
        << c.mailServer;
  }
  // Without the local address the cut is all there is.
  EXPECT_EQ(std::string(MailGreetingName(false, vqString(), vqString(), vqString("127.0.0.1"),
                                         vqString())
                            .c_str()),
            "0.0.1");
}

TEST(MailNamesTest, AReplyIsShownLineByLineWithoutItsLineEnds) {
  const struct {
    const char* reply;
    std::vector<std::string> lines;
  } cases[] = {
      {"250 OK\r\n", {"250 OK"}},
      {"250-mail.test\r\n250-AUTH LOGIN\r\n250 HELP\r\n", {"250-mail.test", "250-AUTH LOGIN",
                                                          "250 HELP"}},
      {"250 bare LF\n", {"250 bare LF"}},
      {"421 cut short", {"421 cut short"}},
      {"550 a\tb\x07\r\n\r\n", {"550 a?b?"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (const vqString& line : ReplyLines(c.reply)) lines.emplace_back(line.c_str());
    EXPECT_EQ(lines, c.lines) << c.reply;
  }
  EXPECT_TRUE(ReplyLines(nullptr).empty());
}

}  // namespace
