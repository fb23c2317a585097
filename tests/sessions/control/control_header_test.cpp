/*
 * Pins the 271-byte control header byte by byte, and the order in which its validation refuses a
 * bad one. The headers are built with entropy functions of known output, so that even the normally
 * random bytes can be compared exactly. Building is checked through the raw memory image, clearing
 * through what a short or empty entropy source leaves behind, and validation through headers with
 * one fault or several at once.
 */
#include "sessions/control/control_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/common/crypto_reference.h"

namespace {

Bytes Image(const ControlHeader& header) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&header);
  return Bytes(p, p + sizeof header);
}

int NoEntropy(uint8_t*, int) { return 0; }
// Writes and reports three bytes whatever size is asked for, so a caller that goes by the
// requested size instead of the returned count shows.
int ThreeBytes(uint8_t* buffer, int) {
  buffer[0] = buffer[1] = buffer[2] = 0xAA;
  return 3;
}

TEST(ControlHeaderTest, BuildWritesTheWireImage) {
  ControlHeader header;
  std::memset(static_cast<void*>(&header), 0x5C, sizeof header);  // old content must not show
  header.Build("alice", 'S', 42, FixedEntropy);

  Bytes expected(271, 0);
  // Both fields are little-endian: FE FE 00 00 is 65278 and E9 03 00 00 is 1001.
  const Bytes fields = FromHex("fefe0000 e9030000");
  std::copy(fields.begin(), fields.end(), expected.begin());
  // Six bytes take the terminator along: the name fills offsets 8 to 13, so name bytes 6 and 7
  // keep their random values 43 and 50.
  std::memcpy(expected.data() + 8, "alice", 6);
  expected[8 + 6] = 1 + 7 * 6;  // the random bytes under the name that the name did not cover
  expected[8 + 7] = 1 + 7 * 7;
  expected[263] = 'S';
  expected[267] = 42;
  EXPECT_EQ(ToHex(Image(header)), ToHex(expected));
  EXPECT_EQ(ControlHeader::Size(), 271u);
  EXPECT_EQ(header.Validate(), kHeaderValid);
  EXPECT_EQ(header.Letter(), 'S');
  EXPECT_STREQ(header.SenderName(), "alice");
}

TEST(ControlHeaderTest, BuildCutsLongNamesAndTakesEveryByteOfALetter) {
  struct Case {
    const char* what;
    std::string name;
    char letter;
    size_t storedLength;
  };
  const Case cases[] = {
      {"300 characters keep 254", std::string(300, 'n'), 'C', 254},
      {"254 characters are kept whole", std::string(254, 'n'), 'C', 254},
      {"253 characters", std::string(253, 'n'), 'C', 253},
      {"empty name", "", 'D', 0},
      {"letter above 0x7F stored unsigned", "bob", static_cast<char>(0xC8), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ControlHeader header;
    header.Build(c.name.c_str(), c.letter, 7, FixedEntropy);
    EXPECT_EQ(strnlen(header.SenderName(), sizeof header.name), c.storedLength);
    // Going through unsigned char gives 200 for 0xC8; a direct cast would sign-extend it to
    // 0xFFFFFFC8 where char is signed.
    EXPECT_EQ(header.command.Get(), static_cast<uint32_t>(static_cast<unsigned char>(c.letter)));
    EXPECT_EQ(header.value.Get(), 7u);
    // The first eight name bytes may hold random values, so the zero check starts at 8 or just
    // past the terminator: at 8 for bob, at 254 for 253 characters, and not at all for 254.
    for (size_t i = std::max<size_t>(c.storedLength + 1, 8); i < sizeof header.name; ++i) {
      ASSERT_EQ(header.name[i], 0) << "name byte " << i;
    }
  }
  ControlHeader header;
  header.Build(nullptr, 'D', 0, FixedEntropy);
  EXPECT_STREQ(header.SenderName(), "");
  EXPECT_EQ(header.Validate(), kHeaderValid);
}

TEST(ControlHeaderTest, ClearTakesAtMostWhatTheSourceDelivered) {
  ControlHeader header;
  std::memset(static_cast<void*>(&header), 0x5C, sizeof header);
  header.Clear(ThreeBytes);
  EXPECT_EQ(header.magic.Get(), 65278u);
  EXPECT_EQ(header.version.Get(), 1001u);
  EXPECT_EQ(header.command.Get(), 0u);
  EXPECT_EQ(header.value.Get(), 0u);
  const Bytes name(header.name, header.name + sizeof header.name);
  Bytes expected(sizeof header.name, 0);
  // Byte 0 stays zero although the source wrote to it, so a cleared name reads as an empty string.
  expected[1] = expected[2] = 0xAA;
  EXPECT_EQ(name, expected);

  header.Clear(NoEntropy);
  EXPECT_EQ(Bytes(header.name, header.name + sizeof header.name), Bytes(sizeof header.name, 0));
}

TEST(ControlHeaderTest, ValidateChecksInOrderAndTheFirstFailureDecides) {
  auto valid = [] {
    ControlHeader header;
    header.Build("carol", 'S', 0, FixedEntropy);
    return header;
  };
  auto withLetter = [&](uint32_t command) {
    ControlHeader header = valid();
    header.command = command;
    return header;
  };
  auto unterminated = [&] {
    ControlHeader header = valid();
    std::memset(header.name, 'x', sizeof header.name);
    return header;
  };
  struct Case {
    const char* what;
    ControlHeader header;
    int expected;
  };
  std::vector<Case> cases;
  for (char letter : std::string("ABCDNSTUWadnsu")) {
    cases.push_back({"accepted letter", withLetter(static_cast<unsigned char>(letter)), 1});
  }
  for (uint32_t command : {uint32_t{'E'}, uint32_t{'X'}, uint32_t{'z'}, uint32_t{0xC8},
                           uint32_t{0}, uint32_t{0xD3} /* 'S' | 0x80 */}) {
    cases.push_back({"refused letter", withLetter(command), -3});
  }
  // Only the low byte is the letter.
  cases.push_back({"letter with high bytes set", withLetter(0x12345600u | 'S'), 1});
  {
    // One header collects the faults: the bad letter leaves -2 in place, then version and magic,
    // which are tested earlier, turn the result to -1 and 0.
    ControlHeader h = unterminated();
    cases.push_back({"no NUL in the name", h, -2});
    h.command = 0xC8u;
    cases.push_back({"no NUL beats a bad letter", h, -2});
    h.version = 1000u;
    cases.push_back({"bad version beats no NUL", h, -1});
    h.magic = 0xFEFFu;
    cases.push_back({"bad magic beats everything", h, 0});
  }
  {
    ControlHeader h = valid();
    h.magic = 0u;
    cases.push_back({"magic 0", h, 0});
    h = valid();
    h.version = 1002u;
    cases.push_back({"version 1002", h, -1});
    h = valid();
    // 254 letters and a terminator fill all 255 bytes: the longest name that is still valid.
    h.name[254] = 0;
    std::memset(h.name, 'y', 254);
    cases.push_back({"NUL in the last name byte", h, 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " command " + std::to_string(c.header.command.Get()));
    EXPECT_EQ(c.header.Validate(), c.expected);
  }
}

}  // namespace
