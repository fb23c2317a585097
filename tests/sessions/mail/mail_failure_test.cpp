// The mail thread's failures: a server that is not there, says no or says nothing, a stop while it
// waits, and a message that cannot be sent as given.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sessions/control/session_objects.h"
#include "sessions/mail/mail_stop.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/scripted_server.h"
#include "tests/common/wait_until.h"
#include "tests/sessions/mail/mail_test_helper.h"
#include "tests/sessions/session_test_helper.h"

namespace {

// A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
int ClosedPort() {
  vqSocket probe;
  return OpenLoopbackListener(probe, 1);
}

TEST(MailFailureTest, AnUnreachableServerFailsAtOnceWithTheConnectError) {
  const int port = ClosedPort();
  ASSERT_GT(port, 0);
  MailRunner mail(port);
  double seconds = 0;
  EXPECT_EQ(mail.Send(&seconds), -1);
  EXPECT_LT(seconds, kPromptSeconds);
  EXPECT_EQ(mail.Events(), (std::vector<std::string>{"Connecting to mail server",
                                                      "Socket exception: Could not connect socket"}));
  EXPECT_NE(mail.Reports().find(": SMTP error\r\n"), std::string::npos) << mail.Reports();
}

TEST(MailFailureTest, AServerThatRefusesServiceIsShownWithItsLine) {
  ScriptedServer server({ScriptedServer::Send("554 no service\r\n"), ScriptedServer::ReadLine()});
  ASSERT_NE(server.port(), 0);
  MailRunner mail(server.port());
  EXPECT_EQ(mail.Send(), -1);
  EXPECT_EQ(mail.Events(),
            (std::vector<std::string>{"Connecting to mail server",
                                      "SMTP protocol reported an error condition",
                                      "554 no service"}));
  const std::string reports = mail.Reports();
  EXPECT_NE(reports.find(": SMTP error\r\n"), std::string::npos) << reports;
  EXPECT_NE(reports.find(": 554 no service"), std::string::npos) << reports;
  EXPECT_EQ(server.Received(), "");  // not a word after the refusal, not even QUIT
}

// A reply whose lines carry control bytes of the server's choosing reaches the user line by line
// with them made harmless: nothing the server sends can forge a line of the log.
TEST(MailFailureTest, ControlBytesOfAReplyAreShownAsQuestionMarks) {
  ScriptedServer server(
      {ScriptedServer::Send("554-first\x1b[2J\r\n554 second\rforged\r\n"),
       ScriptedServer::ReadLine()});
  ASSERT_NE(server.port(), 0);
  MailRunner mail(server.port());
  EXPECT_EQ(mail.Send(), -1);
  const std::vector<std::string> events = mail.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2], "554-first?[2J");
  EXPECT_EQ(events[3], "554 second?forged");
}

TEST(MailFailureTest, AStopEndsAWaitForTheGreetingAtOnceAndSilently) {
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 5);
  ASSERT_GT(port, 0);
  MailRunner mail(port);
  ASSERT_TRUE(mail.Start());
  ASSERT_GE(listener.Accept(), 0);  // accepted, and never greeted
  ASSERT_TRUE(WaitUntil([&] { return !mail.Events().empty(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into its wait for the greeting

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(StopSendmailThread(mail.app, 0), 1);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, kPromptSeconds);
  EXPECT_EQ(mail.app.sessions->sendmailThreadRecord, nullptr);
  EXPECT_EQ(mail.app.sessions->sendmailThread.smtp.Handle(), -1);
  EXPECT_TRUE(PartnerSeesClose(listener.AcceptedHandle()));

  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(mail.Events(), std::vector<std::string>{"Connecting to mail server"});
  const std::string reports = mail.Reports();
  EXPECT_EQ(reports.find("SMTP error"), std::string::npos) << reports;
  EXPECT_EQ(reports.find("Socket exception"), std::string::npos) << reports;
  EXPECT_NE(reports.find(": Stopping sendmail thread"), std::string::npos) << reports;
  EXPECT_NE(reports.find(": Sendmail thread stopped"), std::string::npos) << reports;
}

TEST(MailFailureTest, ASilentServerTimesOutAfterTheConfiguredWait) {
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 5);
  ASSERT_GT(port, 0);
  MailRunner mail(port);
  mail.app.smtpTimeout = 1;
  double seconds = 0;
  EXPECT_EQ(mail.Send(&seconds), -1);
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 1 + kPromptSeconds);
  EXPECT_EQ(mail.Events(), (std::vector<std::string>{"Connecting to mail server",
                                                      "Socket exception: Request timed out"}));
  EXPECT_NE(mail.Reports().find(": SMTP error\r\n"), std::string::npos) << mail.Reports();
}

// A line break in an address or the subject would start a command or header line of its own: the
// mail is refused before the server is even reached.
TEST(MailFailureTest, ALineBreakInAnAddressOrTheSubjectIsRefusedBeforeConnecting) {
  struct Case {
    const char* field;
    vqString AppGlobals::*member;
    const char* value;
  };
  const Case cases[] = {
      {"recipient", &AppGlobals::inviteRecipient, "bob@example.test\r\nRCPT TO: <eve@x.test>"},
      {"sender", &AppGlobals::returnAddress, "alice@example.test\n"},
      {"subject", &AppGlobals::inviteSubject, "Invitation\r\nBcc: eve@x.test"},
      {"subject with a lone CR", &AppGlobals::inviteSubject, "Invitation\rX"},
  };
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 5);
  ASSERT_GT(port, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    MailRunner mail(port);
    mail.app.*c.member = c.value;
    EXPECT_EQ(mail.Send(), -1);
    EXPECT_EQ(mail.Events(),
              std::vector<std::string>{"Socket exception: Buffer overflow error"});
    EXPECT_NE(mail.Reports().find(": SMTP error\r\n"), std::string::npos) << mail.Reports();
  }
  // No run knocked at the server's door.
  EXPECT_EQ(listener.WaitReadable(listener.Handle(), 0, 100000), 0);
}

}  // namespace
