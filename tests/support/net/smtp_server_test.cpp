// vqSmtpClient against a real SMTP server (Debian's python3-aiosmtpd), started by the test on
// 127.0.0.1 and a free port, with one accepted user name and password and no TLS.
#include <gtest/gtest.h>

#include <string>

#include "support/net/smtp_client.h"
#include "support/text/base64.h"
#include "tests/common/smtp_server_fixture.h"

namespace {

// Four Base64 characters stand for three bytes, so the 256-character buffer takes at most 192
// bytes of text. An encoding that fails gives an empty string, not a test failure of its own.
std::string Base64(const std::string& text) {
  char out[256];
  size_t length = 0;
  if (Base64Encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                            text.size()),
                   std::span<char>(out, sizeof(out)), &length) != vqBase64Error::kOk) {
    return "";
  }
  return std::string(out, length);
}

class SmtpServerTest : public SmtpServerFixture {
 protected:
  // ASSERT_EQ leaves only this helper when the connect fails; the calling test runs on until its
  // own next assertion.
  void ConnectClient(vqSmtpClient& client) {
    client.SetReplyTimeout(10, 0);
    ASSERT_EQ(client.Connect("127.0.0.1", Port()), vqSocketError::kNoError)
        << client.ErrorText() << " " << client.Reply();
  }
};

TEST_F(SmtpServerTest, EhloAuthLoginAndOneMessageArriveWhole) {
  vqSmtpClient client;
  ConnectClient(client);
  ASSERT_EQ(client.Ehlo("client.test"), vqSocketError::kNoError) << client.Reply();
  // The multi-line EHLO answer was read to its end: the next command gets its own answer.
  EXPECT_NE(std::string(client.Reply()).find("AUTH"), std::string::npos) << client.Reply();
  ASSERT_EQ(client.AuthLogin(Base64(kUser).c_str(), Base64(kPassword).c_str()),
            vqSocketError::kNoError)
      << client.Reply();
  // The first CRLF is the blank line that ends the headers, so the body has to bring it along. The
  // rest holds the awkward cases: a line with a lone dot, which would end the message if sent as
  // it is, lines that start with dots, a bare LF and a last line with no ending.
  const std::string body =
      "\r\nHello,\r\n.\r\n.leading dot\r\n..two dots\r\nbare LF line\nlast line";
  ASSERT_EQ(client.SendMail("<friend@example.test>", "<me@example.test>", "Quorin Invitation",
                            body.c_str()),
            vqSocketError::kNoError)
      << client.Reply();
  EXPECT_EQ(client.Quit(), vqSocketError::kNoError) << client.Reply();
  EXPECT_EQ(Greetings(), "EHLO client.test\n");

  // The server records envelope addresses without their angle brackets.
  EXPECT_EQ(MessageFrom(0), "me@example.test");
  EXPECT_EQ(MessageTo(0), "friend@example.test");
  const std::string data = MessageData(0);
  ASSERT_EQ(data.compare(0, 6, "Date: "), 0) << data;
  // The date depends on the clock, so only its label is checked and the exact comparison starts
  // behind that line's CRLF.
  const size_t afterDate = data.find("\r\n") + 2;
  // The dots arrive unchanged, neither doubled nor lost. The bare LF has become CRLF, and the
  // unfinished last line has gained one.
  EXPECT_EQ(data.substr(afterDate),
            "From: <me@example.test>\r\nTo: <friend@example.test>\r\n"
            "Subject: Quorin Invitation\r\n"
            "\r\nHello,\r\n.\r\n.leading dot\r\n..two dots\r\nbare LF line\r\nlast line\r\n");
}

TEST_F(SmtpServerTest, AWrongPasswordFailsAtThePasswordStep) {
  vqSmtpClient client;
  ConnectClient(client);
  ASSERT_EQ(client.Ehlo("client.test"), vqSocketError::kNoError) << client.Reply();
  // The user name is the accepted one, so only the password can be refused. A refusal by the
  // server gives kSmtpProtocol, with its answer kept in Reply.
  EXPECT_EQ(client.AuthLogin(Base64(kUser).c_str(), Base64("wrong password").c_str()),
            vqSocketError::kSmtpProtocol);
  EXPECT_EQ(std::string(client.Reply()).substr(0, 3), "535") << client.Reply();
  // The refused login leaves the connection usable: the server still answers QUIT.
  EXPECT_EQ(client.Quit(), vqSocketError::kNoError);
  EXPECT_FALSE(HasMessage(0));
}

TEST_F(SmtpServerTest, HeloWithoutAuthenticationDelivers) {
  vqSmtpClient client;
  ConnectClient(client);
  ASSERT_EQ(client.Helo("client.test"), vqSocketError::kNoError) << client.Reply();
  ASSERT_EQ(client.SendMail("<friend@example.test>", "<me@example.test>", "Plain",
                            "\r\nbody\r\n"),
            vqSocketError::kNoError)
      << client.Reply();
  EXPECT_EQ(client.Quit(), vqSocketError::kNoError);
  const std::string data = MessageData(0);
  EXPECT_NE(data.find("Subject: Plain\r\n\r\nbody\r\n"), std::string::npos) << data;
  // The body already ends in CRLF and must not get a second one: the last six characles would then
  // be "dy" and two line ends.
  EXPECT_EQ(data.substr(data.size() - 6), "body\r\n");
}

}  // namespace
