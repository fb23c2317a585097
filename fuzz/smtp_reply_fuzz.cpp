// Feeds fuzzed server bytes to the SMTP reply reader, split where the first byte says and with a
// room taken from the second, and checks its invariants: a terminated text within the room,
// nothing consumed past the reply's end, and the same outcome for the same bytes unsplit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/net/smtp_reply.h"

namespace {

struct Result {
  vqSmtpReplyReader::State state;
  size_t consumed;
  std::vector<char> text;
};

Result Read(const uint8_t* data, size_t size, size_t cut, size_t room) {
  std::vector<char> text(room + 1, 'Q');
  vqSmtpReplyReader reader;
  reader.Start(text.data(), room);
  size_t consumed = reader.Feed(data, cut);
  if (reader.state() == vqSmtpReplyReader::State::kReading) {
    consumed += reader.Feed(data + consumed, size - consumed);
  }
  if (consumed > size || reader.stored() > room || text[reader.stored()] != '\0' ||
      std::strlen(text.data()) > reader.stored()) {
    std::abort();
  }
  if (reader.state() == vqSmtpReplyReader::State::kComplete && data[consumed - 1] != '\n') {
    std::abort();  // a complete reply ends at its line feed
  }
  text.resize(reader.stored());
  return {reader.state(), consumed, text};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t room = 1 + data[1] * 4;  // 1 .. 1021
  const uint8_t* wire = data + 2;
  const size_t length = size - 2;
  const size_t cut = length == 0 ? 0 : data[0] % (length + 1);
  Result split = Read(wire, length, cut, room);
  Result whole = Read(wire, length, length, room);
  if (split.state != whole.state || split.consumed != whole.consumed || split.text != whole.text) {
    std::abort();
  }
  return 0;
}
