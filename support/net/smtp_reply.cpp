// SMTP reply scanning (see smtp_reply.h).
#include "support/net/smtp_reply.h"

#include <cstring>

void vqSmtpReplyReader::Start(char* text, size_t room) {
  text_ = text;
  room_ = room;
  stored_ = 0;
  received_ = 0;
  lineLength_ = 0;
  fourth_ = 0;
  state_ = State::kReading;
  text_[0] = '\0';
}

size_t vqSmtpReplyReader::Feed(const uint8_t* data, size_t length) {
  size_t taken = 0;
  while (taken < length && state_ == State::kReading) {
    const uint8_t byte = data[taken++];
    ++received_;
    // Once the text is full, bytes are still counted and scanned, so the end of a long reply is
    // found.
    if (stored_ < room_) {
      text_[stored_++] = static_cast<char>(byte);
      text_[stored_] = '\0';
    }
    if (byte == '\n') {
      // "250-SIZE" has '-' as its fourth byte and reading goes on; in "250" with CR LF the fourth
      // byte is the CR, so the reply ends.
      const bool continues = lineLength_ >= 4 && fourth_ == '-';
      lineLength_ = 0;
      fourth_ = 0;
      if (!continues) state_ = State::kComplete;
      continue;
    }
    if (lineLength_ == 3) fourth_ = static_cast<char>(byte);
    if (++lineLength_ >= room_) state_ = State::kLineTooLong;
  }
  return taken;
}

bool vqSmtpReplyReader::Matches(const char* expected) const {
  // The test on the stored count keeps the comparison within the text when the room is under three
  // bytes.
  return received_ > 3 && stored_ >= 3 && expected != nullptr && strlen(expected) >= 3 &&
         memcmp(text_, expected, 3) == 0;
}
