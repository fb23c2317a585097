// vqSmtpClient: connection, commands and replies.
#include "support/net/smtp_client.h"

#include <cstdio>
#include <cstring>

#include "support/files/time_stamp.h"
#include "support/platform/wipe_secret.h"

namespace {

// Null counts as having no line break, so Command can pass its optional argument straight in.
bool HasLineBreak(const char* text) {
  return text != nullptr && strpbrk(text, "\r\n") != nullptr;
}

}  // namespace

vqSmtpClient::vqSmtpClient()
    : reply_{},
      command_{},
      replySeconds_(kSmtpDefaultReplySeconds),
      replyMicros_(0),
      pending_{},
      pendingStart_(0),
      pendingLength_(0) {}

vqSmtpClient::~vqSmtpClient() { WipeSecret(command_, sizeof(command_)); }

void vqSmtpClient::SetReplyTimeout(int seconds, int microseconds) {
  replySeconds_ = seconds;
  replyMicros_ = microseconds;
}

vqSocketError vqSmtpClient::Connect(const char* host, int port) {
  // Bytes held from an earlier connection would otherwise be read as the new server's greeting.
  pendingStart_ = pendingLength_ = 0;
  reply_[0] = '\0';
  if (Startup() != 0 || Open(kSocketKindTcp, port, host) < 0) return LastError();
  // The qualified name is needed because this class's own Connect hides the base's. Open must come
  // first, since it stores the address and creates the handle used here.
  if (vqSocket::Connect() != 0) return LastError();
  if (ReadReply(reply_, kSmtpReplyRoom, "220") == 0) return LastError();
  return vqSocketError::kNoError;
}

vqSocketError vqSmtpClient::Helo(const char* domain) { return Command("HELO", "250", domain); }

vqSocketError vqSmtpClient::Ehlo(const char* domain) { return Command("EHLO", "250", domain); }

vqSocketError vqSmtpClient::AuthLogin(const char* user64, const char* password64) {
  // Each Base64 text is passed as the verb with a null argument, so it goes out as a bare line.
  vqSocketError result = Command("AUTH LOGIN", "334", nullptr);
  if (result == vqSocketError::kNoError) result = Command(user64, "334", nullptr);
  if (result == vqSocketError::kNoError) result = Command(password64, "235", nullptr);
  return result;
}

vqSocketError vqSmtpClient::Reset() { return Command("RSET", "250", nullptr); }

vqSocketError vqSmtpClient::MailFrom(const char* address) {
  return Command("MAIL FROM:", "250", address);
}

vqSocketError vqSmtpClient::RcptTo(const char* address) {
  return Command("RCPT TO:", "250", address);
}

vqSocketError vqSmtpClient::Quit() { return Command("QUIT", "221", nullptr); }

vqSocketError vqSmtpClient::Command(const char* verb, const char* expectedCode,
                                    const char* argument) {
  if (verb == nullptr || HasLineBreak(verb) || HasLineBreak(argument)) {
    SetError(vqSocketError::kBufferOverflow);
    return vqSocketError::kBufferOverflow;
  }
  int length = argument != nullptr
                   ? snprintf(command_, sizeof(command_), "%s %s\r\n", verb, argument)
                   : snprintf(command_, sizeof(command_), "%s\r\n", verb);
  // snprintf returns the length the whole line needed, so a result equal to the buffer size
  // already means a cut line. With 1024 bytes the longest line is 1023 characters, CR LF included.
  if (length < 0 || static_cast<size_t>(length) >= sizeof(command_)) {
    WipeSecret(command_, sizeof(command_));
    SetError(vqSocketError::kBufferOverflow);
    return vqSocketError::kBufferOverflow;
  }
  long sent = SendAll(command_, static_cast<size_t>(length));
  // Wiped before the result is looked at, so a failed send leaves no credentials behind either.
  WipeSecret(command_, sizeof(command_));
  if (sent < 0) return LastError();
  if (ReadReply(reply_, kSmtpReplyRoom, expectedCode) == 0) return LastError();
  return vqSocketError::kNoError;
}

// Feeds the reader the held bytes first and receives only when they do not finish the reply. If 40
// bytes arrive and the reply takes 30, the start moves to 30 with 10 left, and the next call
// begins with those.
int vqSmtpClient::ReadReply(char* buffer, size_t room, const char* expectedCode) {
  vqSmtpReplyReader reader;
  reader.Start(buffer, room);
  // The limit applies to each receive, so a reply that arrives in several pieces may take longer
  // in total.
  const int timeoutMs = SocketWaitMilliseconds(replySeconds_, replyMicros_);
  for (;;) {
    if (pendingLength_ > 0) {
      size_t taken = reader.Feed(pending_ + pendingStart_, pendingLength_);
      pendingStart_ += taken;
      pendingLength_ -= taken;
    }
    if (reader.state() == vqSmtpReplyReader::State::kComplete) break;
    if (reader.state() == vqSmtpReplyReader::State::kLineTooLong) {
      SetError(vqSocketError::kBufferOverflow);
      return 0;
    }
    // Reached only while the reader wants more, which means it has taken every held byte, so
    // overwriting the buffer from its start loses nothing.
    long count = ReceiveAvailable(Handle(), pending_, sizeof(pending_), timeoutMs);
    if (count <= 0) return 0;  // kDisconnected, kTimedOut or kReceiveFailed is set
    pendingStart_ = 0;
    pendingLength_ = static_cast<size_t>(count);
  }
  // Judged only after the whole reply is consumed, so after an unexpected code the next command
  // still starts at its own reply.
  if (!reader.Matches(expectedCode)) {
    SetError(vqSocketError::kSmtpProtocol);
    return 0;
  }
  SetError(vqSocketError::kNoError);
  return 1;
}

int vqSmtpClient::WaitReply() { return WaitReadable(Handle(), replySeconds_, replyMicros_); }

int vqSmtpClient::MailDate(char* buffer) {
  vqTimeStamp stamp;
  // The text belongs to the local stamp, so it is copied out before the stamp is destroyed.
  snprintf(buffer, kSmtpBufferSize, "%s", stamp.FormatMailDate());
  return 0;
}
