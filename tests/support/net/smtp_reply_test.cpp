// vqSmtpReplyReader: where a reply ends, however its bytes are split, and what is kept of it.
#include "support/net/smtp_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a reader reports once feeding stops. consumed counts wire bytes taken, which can exceed the
// length of text when the reply was cut to the room.
struct Outcome {
  vqSmtpReplyReader::State state;
  std::string text;
  size_t consumed;
  bool matches250;
};

// Feeds wire to a fresh reader in pieces that end at the given ascending positions, with the end
// of wire added as the last one. It stops as soon as the reader leaves kReading, so consumed shows
// where the reply ended.
Outcome ReadInPieces(const std::string& wire, const std::vector<size_t>& cuts, size_t room) {
  // One byte more than the room, for the terminator. The 'x' filling means that the end of the
  // text has to come from the reader, not from a zeroed buffer.
  std::vector<char> text(room + 1, 'x');
  vqSmtpReplyReader reader;
  reader.Start(text.data(), room);
  size_t at = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(wire.size());
  for (size_t end : ends) {
    // Without this, end - at would wrap around to a huge size. A cut equal to at passes and feeds
    // an empty piece.
    if (end < at) continue;
    at += reader.Feed(reinterpret_cast<const uint8_t*>(wire.data()) + at, end - at);
    if (reader.state() != vqSmtpReplyReader::State::kReading) break;
  }
  return {reader.state(), std::string(text.data()), at, reader.Matches("250")};
}

TEST(SmtpReplyTest, RepliesEndAtTheirLastLine) {
  using State = vqSmtpReplyReader::State;
  // A dash continues the reply only after a three-character code, so "25-" ends it after 5 bytes.
  // "250 OK" without a line end already matches while still kReading: a match alone does not mean
  // the reply is finished.
  struct Case {
    const char* name;
    std::string wire;
    State state;
    std::string text;
    bool matches250;
  } cases[] = {
      {"one line", "250 OK\r\n", State::kComplete, "250 OK\r\n", true},
      {"code only", "250\r\n", State::kComplete, "250\r\n", true},
      {"bare LF", "250\n", State::kComplete, "250\n", true},
      {"three bytes", "25\n", State::kComplete, "25\n", false},
      {"multi-line", "250-a\r\n250-b\r\n250 c\r\n", State::kComplete, "250-a\r\n250-b\r\n250 c\r\n",
       true},
      {"other code", "554 no\r\n", State::kComplete, "554 no\r\n", false},
      {"continuation of a short line", "25-\r\n250 x\r\n", State::kComplete, "25-\r\n", false},
      {"no line end yet", "250 OK", State::kReading, "250 OK", true},
      {"next reply is left alone", "250 a\r\n221 b\r\n", State::kComplete, "250 a\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome whole = ReadInPieces(c.wire, {}, 1023);
    EXPECT_EQ(whole.state, c.state);
    EXPECT_EQ(whole.text, c.text);
    EXPECT_EQ(whole.matches250, c.matches250);
    // Nothing is cut at this room, so a complete reply consumes exactly its text: 7 of the 14
    // bytes in the "250 a", "221 b" case.
    EXPECT_EQ(whole.consumed, c.state == State::kReading ? c.wire.size() : c.text.size());
    // Every split into two pieces, and byte by byte, gives the same outcome.
    for (size_t cut = 0; cut <= c.wire.size(); ++cut) {
      Outcome split = ReadInPieces(c.wire, {cut}, 1023);
      EXPECT_EQ(split.state, whole.state) << "cut at " << cut;
      EXPECT_EQ(split.text, whole.text) << "cut at " << cut;
    }
    std::vector<size_t> everyByte;
    for (size_t i = 1; i < c.wire.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(ReadInPieces(c.wire, everyByte, 1023).text, whole.text);
  }
}

TEST(SmtpReplyTest, LongRepliesAreCutLongLinesStopTheReader) {
  // Many short lines: read to the end, the text cut at the room.
  std::string many;
  // 100 lines of 26 bytes plus 9 make 2609 bytes. The room of 1023 ends inside the 40th line,
  // within the second piece, and the third piece lies wholly beyond it.
  for (int i = 0; i < 100; ++i) many += "250-" + std::string(20, 'a' + i % 26) + "\r\n";
  many += "250 end\r\n";
  Outcome cut = ReadInPieces(many, {500, 1500}, 1023);
  EXPECT_EQ(cut.state, vqSmtpReplyReader::State::kComplete);
  EXPECT_EQ(cut.text, many.substr(0, 1023));
  EXPECT_EQ(cut.consumed, many.size());
  EXPECT_TRUE(cut.matches250);

  // One line as long as the room without its end: stopped there.
  Outcome longLine = ReadInPieces(std::string(1023, 'x') + "\r\n", {}, 1023);
  // The reader stops at byte 1023 without looking at the CR LF behind it, so the two last bytes
  // stay unconsumed.
  EXPECT_EQ(longLine.state, vqSmtpReplyReader::State::kLineTooLong);
  EXPECT_EQ(longLine.consumed, 1023u);
  EXPECT_EQ(longLine.text.size(), 1023u);
  // One byte shorter (CR included) still fits.
  std::string fits = "250 " + std::string(1017, 'y') + "\r\n";
  ASSERT_EQ(fits.size(), 1023u);
  EXPECT_EQ(ReadInPieces(fits, {}, 1023).state, vqSmtpReplyReader::State::kComplete);
}

}  // namespace
