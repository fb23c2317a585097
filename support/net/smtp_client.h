// vqSmtpClient: the client side of an SMTP submission (greeting, HELO or EHLO, AUTH LOGIN, one
// message, QUIT) over a vqSocket connection. Every command waits for the server's reply and
// judges it by the reply's code.
//
// Invariants:
// 1. A reply is read to its end as RFC 5321 defines it (the lines "250-..." before the final
//    "250 ..." belong to it), however the bytes are split; bytes beyond it are kept for the next
//    reply. Its text is kept in the reply buffer, cut to kSmtpReplyRoom bytes.
// 2. No command line carries a CR or LF of the caller's (it could smuggle a second command), and
//    every command line fits the command buffer: otherwise kBufferOverflow and nothing is sent.
// 3. The message body goes out with CRLF line ends and dot-stuffed (a line that starts with "."
//    gets a second "."), so no line of it can end the message early.
// 4. The command buffer is wiped after every command: it may hold an encoded password.
//
// Errors are vqSocketError codes in the socket's last error; every operation also returns its
// code (kNoError on success). Thread safety: one thread owns the client (the mail thread); the
// thread that cancels it may `Close` it once the owner has stopped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/net/smtp_reply.h"
#include "support/net/socket.h"

inline constexpr size_t kSmtpBufferSize = 1024;             // reply and command buffers
inline constexpr size_t kSmtpReplyRoom = kSmtpBufferSize - 1;  // reply text without terminator
inline constexpr int kSmtpDefaultReplySeconds = 60;

class vqSmtpClient : public vqSocket {
 public:
  vqSmtpClient();
  ~vqSmtpClient() override;

  // How long to wait for each piece of a reply. Owner thread.
  void SetReplyTimeout(int seconds, int microseconds);

  // Connects to `host` (name or dotted address) on `port` and reads the greeting ("220").
  // Failure: the codes of Startup, Open (kResolveFailed, kInitFailed, ...), kConnectFailed, and
  // those of `ReadReply`.
  [[nodiscard]] vqSocketError Connect(const char* host, int port);

  // "HELO domain" / "EHLO domain", expecting "250". Codes of `Command`.
  [[nodiscard]] vqSocketError Helo(const char* domain);
  [[nodiscard]] vqSocketError Ehlo(const char* domain);

  // "AUTH LOGIN" ("334"), the Base64 user name ("334"), the Base64 password ("235"); the first
  // failure ends it with its code (a wrong password: kSmtpProtocol at the third step).
  [[nodiscard]] vqSocketError AuthLogin(const char* user64, const char* password64);

  // "RSET" ("250"), "MAIL FROM: address" ("250"), "RCPT TO: address" ("250"), "QUIT" ("221").
  // Addresses are sent exactly as given (angle brackets are the caller's choice).
  [[nodiscard]] vqSocketError Reset();
  [[nodiscard]] vqSocketError MailFrom(const char* address);
  [[nodiscard]] vqSocketError RcptTo(const char* address);
  [[nodiscard]] vqSocketError Quit();

  // Sends one message: RSET, MAIL FROM, RCPT TO, DATA ("354"), then the header lines Date, From,
  // To and Subject, then `body` (which supplies the empty line that ends the header), then the
  // end marker, expecting "250". The body's line ends become CRLF and it is dot-stuffed.
  // Failure: kBufferOverflow when an address or the subject holds a CR or LF (checked before
  // anything is sent) or memory for the header is short; kTransmitFailed when a send fails; the
  // codes of `Command` and `ReadReply`.
  [[nodiscard]] vqSocketError SendMail(const char* recipient, const char* sender,
                                       const char* subject, const char* body);

  // Sends "verb argument\r\n" (or "verb\r\n" when `argument` is null) and reads the reply,
  // expecting `expectedCode` ("250"). Failure: kBufferOverflow when the verb is null, either text
  // holds a CR or LF, or the line does not fit the command buffer (nothing is sent then);
  // kTransmitFailed; the codes of `ReadReply`.
  [[nodiscard]] vqSocketError Command(const char* verb, const char* expectedCode,
                                      const char* argument);

  // Reads one whole reply into `buffer` (`room` + 1 bytes; the text is cut to `room` bytes and
  // terminated). Returns 1 when its code is `expectedCode` (the last error is then kNoError);
  // else 0 with: kSmtpProtocol for another code (or a reply of 3 bytes or fewer), kBufferOverflow
  // for a line of `room` bytes without its end, kTimedOut when a wait for more passes the reply
  // time-out, kDisconnected when the server closed, kReceiveFailed on an error or cancellation.
  [[nodiscard]] int ReadReply(char* buffer, size_t room, const char* expectedCode);

  // Waits for the connection to become readable within the reply time-out: 1 readable, 0 timed
  // out, -1 on failure or cancellation.
  [[nodiscard]] int WaitReply();

  // Writes the current local date in the form of a mail's Date header into `buffer`
  // (kSmtpBufferSize bytes). Returns 0.
  int MailDate(char* buffer);

  // The text of the last reply, terminated.
  const char* Reply() const { return reply_; }

 private:
  [[nodiscard]] vqSocketError SendBody(const char* body, bool* endsWithLineEnd);

  char reply_[kSmtpBufferSize];
  char command_[kSmtpBufferSize];
  int32_t replySeconds_;
  int32_t replyMicros_;
  // Bytes received beyond the end of the last reply, for the next one.
  uint8_t pending_[kSmtpBufferSize];
  size_t pendingStart_;
  size_t pendingLength_;
};
