// The mail thread against a real SMTP server (tests/common/smtp_server_fixture.h): what arrives,
// the name the server was greeted with, and the lines the user sees, in order.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/common/smtp_server_fixture.h"
#include "tests/sessions/mail/mail_test_helper.h"

namespace {

class MailServerTest : public SmtpServerFixture {
 protected:
  // The message as delivered, after its Date line (which must come first).
  std::string DeliveredAfterDate() {
    const std::string data = MessageData(0);
    EXPECT_EQ(data.compare(0, 6, "Date: "), 0) << data;
    const size_t lineEnd = data.find("\r\n");
    return lineEnd == std::string::npos ? data : data.substr(lineEnd + 2);
  }

  static constexpr const char* kExpectedMessage =
      "From: <alice@example.test>\r\nTo: <bob@example.test>\r\n"
      "Subject: Quorin Invitation from alice\r\n"
      "\r\nHello bob,\r\n.\r\n..two dots\r\n.. and more\r\nJoin me on 127.0.0.1 port 2073.\r\n";
};

// The first three characters of each line, or the line itself when it is one of the fixed texts.
std::vector<std::string> Shapes(const std::vector<std::string>& lines) {
  std::vector<std::string> shapes;
  for (const std::string& line : lines) {
    const bool reply = line.size() >= 4 && isdigit(static_cast<unsigned char>(line[0])) &&
                       isdigit(static_cast<unsigned char>(line[1])) &&
                       isdigit(static_cast<unsigned char>(line[2]));
    shapes.push_back(reply ? line.substr(0, 3) : line);
  }
  return shapes;
}

TEST_F(MailServerTest, WithoutAuthenticationTheInvitationArrivesAfterHelo) {
  MailRunner mail(Port());
  mail.app.smtpAuth = 0;
  // Only a login uses these: HELO names the connection's own address.
  mail.app.userIpAddress = "192.0.2.7";
  ASSERT_EQ(mail.Send(), 0) << mail.Reports();

  EXPECT_EQ(MessageFrom(0), "alice@example.test");
  EXPECT_EQ(MessageTo(0), "bob@example.test");
  EXPECT_EQ(DeliveredAfterDate(), kExpectedMessage);
  EXPECT_EQ(Greetings(), "HELO [127.0.0.1]\n");
  EXPECT_EQ(Shapes(mail.Events()),
            (std::vector<std::string>{"Connecting to mail server", "220", "250",
                                      "Sending message", "250",
                                      "Disconnecting from the server", "221", "Message sent"}));
  // Everything shown but the connecting line is also reported.
  const std::string reports = mail.Reports();
  for (const std::string& line : mail.Events()) {
    if (line == "Connecting to mail server") continue;
    EXPECT_NE(reports.find(": " + line), std::string::npos) << line << "\n" << reports;
  }
  EXPECT_EQ(reports.find("SMTP error"), std::string::npos) << reports;
}

TEST_F(MailServerTest, WithTheAccountTheInvitationArrivesAfterEhloAndLogin) {
  MailRunner mail(Port());
  mail.app.smtpAuth = 1;
  mail.app.smtpUserName = kUser;
  mail.app.smtpPassword = kPassword;
  mail.app.publicAddress = "198.51.100.4";
  ASSERT_EQ(mail.Send(), 0) << mail.Reports();

  EXPECT_EQ(DeliveredAfterDate(), kExpectedMessage);
  EXPECT_EQ(Greetings(), "EHLO [198.51.100.4]\n");
  const std::vector<std::string> events = mail.Events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[2], "Logging into ESMTP mail server");
  // The EHLO reply's lines are shown one by one, the login's success after them.
  EXPECT_TRUE(AnyContains(events, "250-AUTH LOGIN"));
  EXPECT_TRUE(AnyContains(events, "235 "));
  EXPECT_EQ(events.back(), "Message sent");
  // The stored account is what the next mail logs in with: the run leaves it whole.
  EXPECT_EQ(mail.app.smtpPassword, kPassword);
}

TEST_F(MailServerTest, AWrongPasswordEndsTheRunWithTheServersRefusal) {
  MailRunner mail(Port());
  mail.app.smtpAuth = 1;
  mail.app.smtpUserName = kUser;
  mail.app.smtpPassword = "not the password";
  EXPECT_EQ(mail.Send(), -1);

  EXPECT_FALSE(HasMessage(0));
  const std::vector<std::string> events = mail.Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "SMTP protocol reported an error condition");
  EXPECT_EQ(events.back().substr(0, 4), "535 ") << events.back();
  EXPECT_FALSE(AnyContains(events, "Disconnecting from the server"));  // no QUIT after a failure
  const std::string reports = mail.Reports();
  EXPECT_NE(reports.find(": SMTP error\r\n"), std::string::npos) << reports;
  EXPECT_NE(reports.find(": SMTP protocol reported an error condition"), std::string::npos);
  EXPECT_NE(reports.find(": 535 "), std::string::npos) << reports;
}

}  // namespace
