/*
 * Checks Crc32, Crc32Block and Crc32Step against known values, against each other and against
 * zlib's crc32. The two buffer forms return the finished checksum. The step form carries the raw
 * register, so its callers start at 0xFFFFFFFF, feed the bytes in order and invert the result.
 */
#include "support/text/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Published table entries of the reflected 0xEDB88320 polynomial, checked at compile time.
static_assert(kCrc32Table[0] == 0x00000000u);
static_assert(kCrc32Table[1] == 0x77073096u);
// For index 0x80, seven shifts bring the set bit down to bit 0 and the eighth applies the
// polynomial once, so the entry is the polynomial itself.
static_assert(kCrc32Table[128] == 0xEDB88320u);
static_assert(kCrc32Table[255] == 0x2D02EF8Du);

TEST(Crc32Test, KnownValues) {
  struct Vector {
    const char* text;
    uint32_t crc;
  };
  const Vector vectors[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Vector& v : vectors) {
    const size_t n = std::char_traits<char>::length(v.text);
    EXPECT_EQ(Crc32(v.text, n), v.crc) << '"' << v.text << '"';
    EXPECT_EQ(Crc32Block(v.text, n), v.crc) << '"' << v.text << '"';
  }
  // A null pointer is accepted when the length is 0.
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

TEST(Crc32Test, SteppingByteByByteEqualsWholeBuffer) {
  const char text[] = "123456789";
  uint32_t running = 0xFFFFFFFFu;
  for (size_t i = 0; i < sizeof text - 1; ++i) {
    running = Crc32Step(static_cast<uint8_t>(text[i]), running);
  }
  EXPECT_EQ(~running, 0xCBF43926u);
  // Byte 0 with a full register selects entry 0xFF, and the register shifted right by 8 leaves
  // 0x00FFFFFF.
  static_assert(Crc32Step(0, 0xFFFFFFFFu) == (0x00FFFFFFu ^ kCrc32Table[0xFF]));
}

// Every length from 0 to 4096 and every start offset within 8 bytes, against zlib.
TEST(Crc32Test, MatchesZlibOnRandomBuffers) {
  std::mt19937 rng(testing::UnitTest::GetInstance()->random_seed());
  // The 8 extra bytes keep the longest read, offset 7 plus 4096, inside the buffer.
  std::vector<uint8_t> data(4096 + 8);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length <= 4096; ++length) {
      const uint8_t* p = data.data() + offset;
      const uint32_t reference =
          static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(length)));
      ASSERT_EQ(Crc32(p, length), reference) << "offset " << offset << " length " << length;
      ASSERT_EQ(Crc32Block(p, length), reference) << "offset " << offset << " length " << length;
    }
  }
  // And the byte-at-a-time form over the whole random buffer.
  uint32_t running = 0xFFFFFFFFu;
  for (uint8_t b : data) running = Crc32Step(b, running);
  EXPECT_EQ(~running, Crc32(data.data(), data.size()));
}

}  // namespace
