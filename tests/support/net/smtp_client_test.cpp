// vqSmtpClient against a scripted server on 127.0.0.1: the exact command lines, replies split
// over several writes, the reply failures, and the body's wire form.
#include "support/net/smtp_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/scripted_server.h"
#include "tests/common/socket_checks.h"

namespace {

using S = ScriptedServer;
// Microseconds, so 0.3 seconds. The silent server case has to wait this out in full, which is why
// it is shorter than the two seconds used elsewhere.
constexpr int kReplyWaitMicros = 300000;

// The server answers in script order and reads one line between answers, so the client must finish
// each reply before it sends its next command. A reply taken as complete too early, such as the
// EHLO answer after its first line, would shift every later exchange by one.
TEST(SmtpClientTest, WholeSessionSendsExactCommandLines) {
  ScriptedServer server({
      S::Send("220 mail.test ESMTP\r\n"),
      S::ReadLine(),  // EHLO
      // A multi-line answer in pieces, the first ending right after its first line.
      S::Send("250-mail.test\r\n"), S::Pause(50), S::Send("250-AUTH LO"), S::Pause(50),
      S::Send("GIN PLAIN\r\n250 8BITMIME\r\n"),
      S::ReadLine(), S::Send("334 VXNlcm5hbWU6\r\n"),
      S::ReadLine(), S::Send("334 UGFzc3dvcmQ6\r\n"),
      S::ReadLine(), S::Send("235 2.7.0 Authentication successful\r\n"),
      S::ReadLine(), S::Send("250 OK\r\n"),  // RSET
      S::ReadLine(), S::Send("250 OK\r\n"),  // MAIL FROM
      S::ReadLine(), S::Send("250 OK\r\n"),  // RCPT TO
      S::ReadLine(), S::Send("354 End data with <CR><LF>.<CR><LF>\r\n"),
      S::ReadUntil("\r\n.\r\n"), S::Send("250 OK queued\r\n"),
      S::ReadLine(), S::Send("221 Bye\r\n"),
  });
  ASSERT_NE(server.port(), 0);
  vqSmtpClient client;
  client.SetReplyTimeout(2, 0);
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), vqSocketError::kNoError)
      << client.ErrorText();
  EXPECT_STREQ(client.Reply(), "220 mail.test ESMTP\r\n");
  ASSERT_EQ(client.Ehlo("client.test"), vqSocketError::kNoError) << client.Reply();
  EXPECT_STREQ(client.Reply(), "250-mail.test\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n");
  // The credentials are handed over already encoded: the two lines expected further down are these
  // same strings, unchanged.
  ASSERT_EQ(client.AuthLogin("dXNlcg==", "cGFzcw=="), vqSocketError::kNoError) << client.Reply();
  // The recipient comes before the sender here, although MAIL FROM leaves before RCPT TO. The body
  // starts with its own CR LF, which becomes the blank line between header and text; the client
  // does not add one.
  ASSERT_EQ(client.SendMail("<to@test>", "<from@test>", "Hello", "\r\nfirst\r\n.second\r\n"),
            vqSocketError::kNoError)
      << client.Reply();
  // SendMail runs five exchanges, and the reply kept afterwards is the one to the end marker, not
  // the one to DATA.
  EXPECT_STREQ(client.Reply(), "250 OK queued\r\n");
  ASSERT_EQ(client.Quit(), vqSocketError::kNoError);

  const std::string received = server.Received();
  const std::string commands =
      "EHLO client.test\r\n"
      "AUTH LOGIN\r\n"
      "dXNlcg==\r\n"
      "cGFzcw==\r\n"
      "RSET\r\n"
      "MAIL FROM: <from@test>\r\n"
      "RCPT TO: <to@test>\r\n"
      "DATA\r\n";
  // Has to be an ASSERT: if the server received less than these commands, the substr below would
  // throw instead of reporting a mismatch.
  ASSERT_EQ(received.substr(0, commands.size()), commands);
  std::string data = received.substr(commands.size());
  ASSERT_EQ(data.compare(0, 6, "Date: "), 0) << data;
  // Counted from the start of data, so the 6 bytes of "Date: " come first and a 31-character date
  // puts the line end at 37.
  size_t dateEnd = data.find("\r\n");
  // "Sat, 12 Dec 2026 16:26:15 +0000": day, date, time and a numeric zone.
  EXPECT_EQ(dateEnd, 6 + 31) << data.substr(0, dateEnd);
  // The line ".second" gains a dot, so it cannot be taken for the end marker. The body already
  // ends in CR LF, so the lone dot follows directly, without an empty line in between.
  EXPECT_EQ(data.substr(dateEnd + 2),
            "From: <from@test>\r\nTo: <to@test>\r\nSubject: Hello\r\n"
            "\r\nfirst\r\n..second\r\n.\r\n"
            "QUIT\r\n");
}

TEST(SmtpClientTest, GreetingFailures) {
  // The expected codes tell apart how a greeting fails. A finished line with a wrong or too short
  // code is a protocol error, while 1023 bytes with no line end overflow at once instead of
  // waiting for the timeout. "220-" announces another line, so closing after it counts as a
  // disconnect even though the code was right.
  struct Case {
    const char* name;
    std::vector<S::Step> script;
    vqSocketError expected;
  } cases[] = {
      {"another code", {S::Send("554 No service\r\n")}, vqSocketError::kSmtpProtocol},
      {"a 3-byte reply", {S::Send("22\n")}, vqSocketError::kSmtpProtocol},
      {"1023 bytes without a line end", {S::Send(std::string(1023, 'z'))},
       vqSocketError::kBufferOverflow},
      {"a silent server", {}, vqSocketError::kTimedOut},
      {"a server that closes", {S::Send("220-still greeting\r\n"), S::Close()},
       vqSocketError::kDisconnected},
      {"a server that closes at once", {S::Close()}, vqSocketError::kDisconnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    ASSERT_NE(server.port(), 0);
    vqSmtpClient client;
    client.SetReplyTimeout(0, kReplyWaitMicros);
    EXPECT_EQ(client.Connect("127.0.0.1", server.port()), c.expected) << client.Reply();
    EXPECT_SOCKET_ERROR(client, c.expected);
  }
}

TEST(SmtpClientTest, GreetingsThatPass) {
  std::string longReply;
  // Each line is 4 + 30 + 2 = 36 bytes, so the greeting is 60 * 36 + 11 = 2171 bytes long. It is
  // the whole reply that outgrows the buffer, never a single line, and the client must still read
  // on to "220 ready" to accept it.
  for (int i = 0; i < 60; ++i) longReply += "220-" + std::string(30, 'g') + "\r\n";
  longReply += "220 ready\r\n";
  struct Case {
    const char* name;
    std::string wire;
    std::string kept;
  } cases[] = {
      {"code alone", "220\r\n", "220\r\n"},
      {"longer than the buffer: kept cut", longReply, longReply.substr(0, kSmtpReplyRoom)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({S::Send(c.wire)});
    vqSmtpClient client;
    client.SetReplyTimeout(2, 0);
    EXPECT_EQ(client.Connect("127.0.0.1", server.port()), vqSocketError::kNoError);
    EXPECT_EQ(std::string(client.Reply()), c.kept);
  }
}

TEST(SmtpClientTest, BytesAfterAReplyWaitForTheNextOne) {
  // Both replies leave in one write, before RSET is sent, and nothing follows them. A client that
  // dropped the bytes after the first line end would time out in Reset.
  ScriptedServer server({S::Send("220 hi\r\n"), S::ReadLine(),
                         S::Send("250 first\r\n250 second\r\n"), S::ReadLine()});
  vqSmtpClient client;
  client.SetReplyTimeout(2, 0);
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), vqSocketError::kNoError);
  ASSERT_EQ(client.Helo("a"), vqSocketError::kNoError);
  EXPECT_STREQ(client.Reply(), "250 first\r\n");
  EXPECT_EQ(client.Reset(), vqSocketError::kNoError);
  EXPECT_STREQ(client.Reply(), "250 second\r\n");
}

TEST(SmtpClientTest, LineBreaksAndOverlongLinesAreRefusedBeforeSending) {
  // The script answers a single command, so the refused calls below must neither send a line nor
  // wait for a reply.
  ScriptedServer server({S::Send("220 hi\r\n"), S::ReadLine(), S::Send("250 ok\r\n")});
  vqSmtpClient client;
  client.SetReplyTimeout(2, 0);
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), vqSocketError::kNoError);
  // Line breaks, a lone CR or LF and a null command all give the same code as an overlong line;
  // callers cannot tell these refusals apart by the code.
  EXPECT_EQ(client.MailFrom("<a@b>\r\nRCPT TO: <victim@c>"), vqSocketError::kBufferOverflow);
  EXPECT_EQ(client.RcptTo("<a@b>\n"), vqSocketError::kBufferOverflow);
  EXPECT_EQ(client.Command("NOOP\r", "250", nullptr), vqSocketError::kBufferOverflow);
  EXPECT_EQ(client.Command(nullptr, "250", nullptr), vqSocketError::kBufferOverflow);
  // "HELO " + 1017 characters + CR LF is 1024 bytes: one more than the buffer holds with its end.
  EXPECT_EQ(client.Helo(std::string(1017, 'd').c_str()), vqSocketError::kBufferOverflow);
  // The subject is checked before the first command of the sequence. Otherwise RSET would already
  // have gone out and would show up in front of HELO in the received bytes.
  EXPECT_EQ(client.SendMail("<to@b>", "<from@b>", "Hi\r\nBcc: x@y", "body"),
            vqSocketError::kBufferOverflow);
  // None of them sent a byte: the first line the server sees is this one.
  std::string fits(1016, 'd');
  // "HELO " + 1016 characters + CR LF is 1023 bytes, the longest line accepted. It also shows that
  // the refusals left the connection usable.
  EXPECT_EQ(client.Helo(fits.c_str()), vqSocketError::kNoError);
  EXPECT_EQ(server.Received(), "HELO " + fits + "\r\n");
}

// The message as it leaves for the server: everything after DATA up to the end marker.
std::string SentMessage(const char* body) {
  // After the greeting the four "250"/"354" answers serve RSET, MAIL FROM, RCPT TO and DATA; no
  // HELO is sent. On failure the function returns a text in parentheses, which no expected wire
  // form equals, so the caller's comparison fails and names the stage.
  ScriptedServer server({S::Send("220 hi\r\n"), S::ReadLine(), S::Send("250 ok\r\n"),
                         S::ReadLine(), S::Send("250 ok\r\n"), S::ReadLine(),
                         S::Send("250 ok\r\n"), S::ReadLine(), S::Send("354 go\r\n"),
                         S::ReadUntil("\r\n.\r\n"), S::Send("250 ok\r\n")});
  vqSmtpClient client;
  client.SetReplyTimeout(2, 0);
  if (client.Connect("127.0.0.1", server.port()) != vqSocketError::kNoError) return "(connect)";
  if (client.SendMail("<t@x>", "<f@x>", "s", body) != vqSocketError::kNoError) return "(send)";
  std::string received = server.Received();
  const std::string headerEnd = "Subject: s\r\n";
  size_t at = received.find(headerEnd);
  return at == std::string::npos ? "(no header)" : received.substr(at + headerEnd.size());
}

TEST(SmtpClientTest, BodyGoesOutWithCrLfAndDotStuffing) {
  // Dots are doubled only at the start of a line: "..two" becomes "...two", but "mid.dot ." stays.
  // A body without a final line end gets one before the marker. The empty body needs none, because
  // the CR LF of the Subject line already precedes the dot.
  struct Case {
    const char* body;
    const char* wire;
  } cases[] = {
      {"\r\nplain\r\n", "\r\nplain\r\n.\r\n"},
      {"\r\nno end", "\r\nno end\r\n.\r\n"},
      {"\nunix\nlines\n", "\r\nunix\r\nlines\r\n.\r\n"},
      {"\rold\rmac", "\r\nold\r\nmac\r\n.\r\n"},
      {"\r\n.\r\nQUIT\r\n", "\r\n..\r\nQUIT\r\n.\r\n"},
      {"\r\n..two\n.", "\r\n...two\r\n..\r\n.\r\n"},
      {"\r\nmid.dot .\r\n", "\r\nmid.dot .\r\n.\r\n"},
      {"", ".\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SentMessage(c.body), c.wire) << "body: " << c.body;
  }
}

TEST(SmtpClientTest, MailDateHasTheMailForm) {
  vqSmtpClient client;
  char date[kSmtpBufferSize];
  // No connection is needed for this call.
  EXPECT_EQ(client.MailDate(date), 0);
  std::string text(date);
  // Guards the indexing below. In "Sat, 12 Dec 2026 16:26:15 +0000" the comma is at index 3 and
  // the zone sign at 26; either sign may appear, as the zone is that of the machine.
  ASSERT_EQ(text.size(), 31u) << text;
  EXPECT_EQ(text[3], ',');
  EXPECT_TRUE(text[26] == '+' || text[26] == '-') << text;
}

}  // namespace
