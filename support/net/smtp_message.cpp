// vqSmtpClient: one message (envelope, header lines, the body with CRLF line ends and
// dot-stuffing, the end marker).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/net/smtp_client.h"

namespace {

// Rewrites a body into its wire form piece by piece: every line end (CR LF, a lone LF or a lone
// CR) becomes CR LF, and a "." at the start of a line is doubled.
class BodyEncoder {
 public:
  explicit BodyEncoder(vqSocket* socket) : socket_(socket) {}

  bool Put(const char* body) {
    for (const char* p = body; *p != '\0'; ++p) {
      const char c = *p;
      if (c == '\n' && afterCr_) {  // the LF of a CR LF already written
        afterCr_ = false;
        continue;
      }
      afterCr_ = c == '\r';
      if (c == '\r' || c == '\n') {
        if (!Emit('\r') || !Emit('\n')) return false;
        lineStart_ = true;
        continue;
      }
      if (lineStart_ && c == '.' && !Emit('.')) return false;
      if (!Emit(c)) return false;
      lineStart_ = false;
    }
    return Flush();
  }

  // True when what was written ends with a line end (or nothing was written).
  bool AtLineStart() const { return lineStart_; }

 private:
  bool Emit(char c) {
    if (used_ == sizeof(chunk_) && !Flush()) return false;
    chunk_[used_++] = c;
    return true;
  }
  bool Flush() {
    if (used_ == 0) return true;
    bool ok = socket_->SendAll(chunk_, used_) >= 0;
    used_ = 0;
    return ok;
  }

  vqSocket* socket_;
  char chunk_[4096];
  size_t used_ = 0;
  bool lineStart_ = true;
  bool afterCr_ = false;
};

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

vqSocketError vqSmtpClient::SendBody(const char* body, bool* endsWithLineEnd) {
  BodyEncoder encoder(this);
  if (!encoder.Put(OrEmpty(body))) return vqSocketError::kTransmitFailed;
  *endsWithLineEnd = encoder.AtLineStart();
  return vqSocketError::kNoError;
}

vqSocketError vqSmtpClient::SendMail(const char* recipient, const char* sender,
                                     const char* subject, const char* body) {
  recipient = OrEmpty(recipient);
  sender = OrEmpty(sender);
  subject = OrEmpty(subject);
  // A line break in a header value would start a header (or a command) of the caller's making.
  if (strpbrk(recipient, "\r\n") || strpbrk(sender, "\r\n") || strpbrk(subject, "\r\n")) {
    SetError(vqSocketError::kBufferOverflow);
    return vqSocketError::kBufferOverflow;
  }
  vqSocketError result = Reset();
  if (result == vqSocketError::kNoError) result = MailFrom(sender);
  if (result == vqSocketError::kNoError) result = RcptTo(recipient);
  if (result == vqSocketError::kNoError) result = Command("DATA", "354", nullptr);
  if (result != vqSocketError::kNoError) return result;

  char date[kSmtpBufferSize];
  MailDate(date);
  static const char kHeaderFormat[] = "Date: %s\r\nFrom: %s\r\nTo: %s\r\nSubject: %s\r\n";
  const size_t size = strlen(date) + strlen(sender) + strlen(recipient) + strlen(subject) +
                      sizeof(kHeaderFormat);
  char* header = static_cast<char*>(malloc(size));
  if (header == nullptr) {
    SetError(vqSocketError::kBufferOverflow);
    return vqSocketError::kBufferOverflow;
  }
  int length = snprintf(header, size, kHeaderFormat, date, sender, recipient, subject);
  long sent = length > 0 ? SendAll(header, static_cast<size_t>(length)) : -1;
  free(header);
  if (sent < 0) {
    SetError(vqSocketError::kTransmitFailed);
    return vqSocketError::kTransmitFailed;
  }

  bool endsWithLineEnd = true;
  result = SendBody(body, &endsWithLineEnd);
  // The end marker is CR LF "." CR LF; a body that already ends its last line supplies the first
  // CR LF itself, so the message arrives without an extra empty line.
  const char* marker = endsWithLineEnd ? ".\r\n" : "\r\n.\r\n";
  if (result == vqSocketError::kNoError && SendAll(marker, strlen(marker)) < 0) {
    result = vqSocketError::kTransmitFailed;
  }
  if (result != vqSocketError::kNoError) {
    SetError(result);
    return result;
  }
  if (ReadReply(reply_, kSmtpReplyRoom, "250") == 0) return LastError();
  return vqSocketError::kNoError;
}
