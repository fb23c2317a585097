// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final
// complement): the checksum of transferred files and of database blocks. The CRC of "123456789" is
// 0xCBF43926; of no bytes it is 0.
//
// Thread safety: pure functions over a constant table; callable from any thread.
#ifndef QUORIN_SUPPORT_TEXT_CRC32_H_
#define QUORIN_SUPPORT_TEXT_CRC32_H_

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t kCrc32Polynomial = 0xEDB88320u;

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1u) ? (kCrc32Polynomial ^ (c >> 1)) : (c >> 1);
    }
    table[n] = c;
  }
  return table;
}

// Built by the compiler: no start-up work and no first-use race.
inline constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();

// The running value after one more byte. A caller that feeds bytes one at a time starts from
// 0xFFFFFFFF and complements the end result, which then equals Crc32 of the same bytes.
// No failure.
constexpr uint32_t Crc32Step(uint8_t byte, uint32_t running) {
  return (running >> 8) ^ kCrc32Table[(running ^ byte) & 0xFFu];
}

// Returns the CRC-32 of the `length` bytes at `data`. No failure.
// REQUIRES: data points to `length` readable bytes (it may be null when length is 0).
uint32_t Crc32(const void* data, size_t length);

// The same computation under the name the database's block writer and reader use.
uint32_t Crc32Block(const void* data, size_t length);

#endif  // QUORIN_SUPPORT_TEXT_CRC32_H_
