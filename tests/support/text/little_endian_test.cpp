/*
 * Checks that the little-endian integer wrappers hold exactly the bytes of the file and wire
 * formats, and that they still behave like integers. StoredImage and FromImage go through memcpy,
 * so the tests see an object's storage independently of its own Bytes(). Case combines both
 * directions into an ImageCase, which a single loop then checks. Further tests cover the two
 * halves of vqInt64, carry and wrap-around, signed and unsigned comparison, a packed record at odd
 * offsets, and use in constant expressions.
 */
#include "support/text/little_endian.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The object's storage as it would be written to a file, taken with memcpy so the test sees the
// real in-memory image rather than what Bytes() claims.
template <class T>
Bytes StoredImage(const T& value) {
  Bytes out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

// Needs a T that can be default constructed and filled by memcpy. A size mismatch is reported
// first, since the copy reads sizeof(T) bytes from the image.
template <class T>
T FromImage(const Bytes& image) {
  T value;
  EXPECT_EQ(image.size(), sizeof(T));
  std::memcpy(&value, image.data(), sizeof(T));
  return value;
}

struct ImageCase {
  std::string name;
  Bytes stored;        // memcpy of the object
  Bytes reported;      // what Bytes() returns
  Bytes expected;
  int64_t value_read;  // Get() of an object built from `expected` by memcpy
  int64_t value;
};

// The value read back comes from the expected bytes, not from the object, so an error in encoding
// cannot hide a matching error in decoding. The expected image is copied, not moved, because it is
// needed again for that read.
template <class T>
ImageCase Case(std::string name, const T& object, Bytes expected, int64_t value) {
  auto span = object.Bytes();
  return {std::move(name), StoredImage(object), Bytes(span.begin(), span.end()), expected,
          static_cast<int64_t>(FromImage<T>(expected).Get()), value};
}

TEST(LittleEndianTest, ByteImagesAndReadBack) {
  vqUInt16 u16_wrapped;
  u16_wrapped = 0x12345;  // assigning an int keeps its low 16 bits
  vqUInt16 u16_minus_one;
  u16_minus_one = -1;
  vqInt64 from_whole(static_cast<int64_t>(-2));

  // vqInt64 takes its low half first. (0, -1) sets only the high half and so means -2^32, while
  // (0xFFFFFFFF, 0) must stay 4294967295: a low half that was sign-extended would turn it into -1.
  const std::vector<ImageCase> cases = {
      Case("UInt32 0xFEFE", vqUInt32(0xFEFE), {0xFE, 0xFE, 0x00, 0x00}, 0xFEFE),
      Case("UInt32 0x12345678", vqUInt32(0x12345678), {0x78, 0x56, 0x34, 0x12}, 0x12345678),
      Case("UInt32 max", vqUInt32(0xFFFFFFFF), {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFll),
      Case("Int32 -1", vqInt32(-1), {0xFF, 0xFF, 0xFF, 0xFF}, -1),
      Case("Int32 min", vqInt32(std::numeric_limits<int32_t>::min()), {0x00, 0x00, 0x00, 0x80},
           std::numeric_limits<int32_t>::min()),
      Case("Int32 0x01020304", vqInt32(0x01020304), {0x04, 0x03, 0x02, 0x01}, 0x01020304),
      Case("UInt16 0xABCD", vqUInt16(0xABCD), {0xCD, 0xAB}, 0xABCD),
      Case("UInt16 = 0x12345", u16_wrapped, {0x45, 0x23}, 0x2345),
      Case("UInt16 = -1", u16_minus_one, {0xFF, 0xFF}, 0xFFFF),
      Case("Int64 halves", vqInt64(0x89ABCDEF, 0x01234567),
           {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}, 0x0123456789ABCDEFll),
      Case("Int64 (0, -1)", vqInt64(0, -1), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
           -(int64_t{1} << 32)),
      Case("Int64 (0xFFFFFFFF, 0)", vqInt64(0xFFFFFFFF, 0), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
           0xFFFFFFFFll),
      Case("Int64 from -2", from_whole, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -2),
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.stored, c.expected);
    EXPECT_EQ(c.reported, c.expected);
    EXPECT_EQ(c.value_read, c.value);
  }
}

TEST(LittleEndianTest, Int64HalvesAndWholeValueAgree) {
  // Both halves have their top bit set, so a half that was widened with its sign would show in the
  // comparison.
  const vqInt64 v(0x89ABCDEF, 0xFEDCBA98);
  EXPECT_EQ(v.Low(), 0x89ABCDEFu);
  EXPECT_EQ(v.High(), 0xFEDCBA98u);
  vqInt64 w;
  w = v.Get();
  EXPECT_EQ(w, v);
  w.Set(1, 2);
  // Low half 1 and high half 2 give 2 * 2^32 + 1 = 8589934593.
  EXPECT_EQ(w.Get(), (int64_t{2} << 32) | 1);
}

TEST(LittleEndianTest, PostIncrementAndDecrementCarryAndWrap) {
  struct Step64 {
    const char* name;
    int64_t start;
    bool increment;
    int64_t after;
  };
  const int64_t max64 = std::numeric_limits<int64_t>::max();
  const int64_t min64 = std::numeric_limits<int64_t>::min();
  // In the negative carry, -2^32 - 1 is stored as high 0xFFFFFFFE and low 0xFFFFFFFF; adding one
  // clears the low half and raises the high half to 0xFFFFFFFF. The last two rows require
  // wrap-around, which plain signed arithmetic does not define.
  const Step64 steps64[] = {
      {"carry into high half", 0xFFFFFFFFll, true, int64_t{1} << 32},
      {"borrow from high half", int64_t{1} << 32, false, 0xFFFFFFFFll},
      {"-1 to 0", -1, true, 0},
      {"0 to -1", 0, false, -1},
      {"carry inside negative", -(int64_t{1} << 32) - 1, true, -(int64_t{1} << 32)},
      {"max wraps to min", max64, true, min64},
      {"min wraps to max", min64, false, max64},
  };
  for (const Step64& s : steps64) {
    SCOPED_TRACE(s.name);
    vqInt64 v(s.start);
    // The postfix forms return the value from before the step, so both the copy and the changed
    // object are checked.
    const vqInt64 old = s.increment ? v++ : v--;
    EXPECT_EQ(old.Get(), s.start);
    EXPECT_EQ(v.Get(), s.after);
  }

  // The halves named the usual way.
  vqInt64 h(0xFFFFFFFF, 0);
  h++;
  EXPECT_EQ(h.Low(), 0u);
  EXPECT_EQ(h.High(), 1u);
  h--;
  EXPECT_EQ(h.Low(), 0xFFFFFFFFu);
  EXPECT_EQ(h.High(), 0u);

  const int32_t max32 = std::numeric_limits<int32_t>::max();
  const int32_t min32 = std::numeric_limits<int32_t>::min();
  vqInt32 a(max32);
  // Get() is called on the returned old value, which is why this line still sees the maximum and
  // the next one the minimum.
  EXPECT_EQ(a++.Get(), max32);
  EXPECT_EQ(a.Get(), min32);
  EXPECT_EQ(a--.Get(), min32);
  EXPECT_EQ(a.Get(), max32);
  vqInt32 b(-1);
  b++;
  EXPECT_EQ(b, 0);
  b--;
  b--;
  EXPECT_EQ(b, -2);
}

TEST(LittleEndianTest, ComparisonsAreSignedOrUnsignedAsTheTypeSays) {
  struct Check {
    const char* name;
    bool result;
  };
  const vqInt32 minus_one(-1);
  const vqUInt32 all_ones(0xFFFFFFFF);
  // The low halves lie on either side of 2^31. Compared as signed numbers, 0x80000000 would come
  // out below 0x7FFFFFFF.
  const vqInt64 big_low(0x80000000, 0);
  const vqInt64 small_low(0x7FFFFFFF, 0);
  const vqInt64 negative(0, -1);
  const vqInt64 zero(0, 0);
  const vqInt64 low_max(0xFFFFFFFF, 0);
  const vqInt64 high_one(0, 1);
  // Several rows would fail under the built-in conversions. -1 < 1u is false for plain ints
  // because -1 becomes 4294967295, and a plain uint32_t of all ones equals -1. Cut to 32 bits,
  // 2^32 + 1 would be 1, and 1 < 1 is false.
  const Check checks[] = {
      {"Int32 -1 < 0", minus_one < 0},
      {"Int32 -1 <= -1", minus_one <= -1},
      {"Int32 0 >= -1", 0 >= minus_one},
      {"Int32 -1 != Int32 0", minus_one != vqInt32(0)},
      {"Int32 -1 <= Int32 -1", minus_one <= vqInt32(-1)},
      {"Int32 -1 > 0 is false", !(minus_one > 0)},
      {"Int32 -1 below an unsigned count", minus_one < 1u},
      {"UInt32 max > 0", all_ones > 0u},
      {"UInt32 max > UInt32 1", all_ones > vqUInt32(1)},
      {"UInt32 max == 0xFFFFFFFF", all_ones == 0xFFFFFFFFu},
      {"UInt32 0xFEFE == 0xFEFE", vqUInt32(0xFEFE) == 0xFEFE},
      {"UInt32 0xFEFE != 0xFEFF", 0xFEFFu != vqUInt32(0xFEFE)},
      // A received length against a 64-bit buffer size must not be cut to 32 bits.
      {"UInt32 1 < 2^32 + 1", vqUInt32(1) < (size_t{1} << 32) + 1},
      {"UInt32 max != -1", all_ones != -1},
      {"Int64 low half compared unsigned", big_low > small_low},
      {"Int64 (0,-1) < (0,0)", negative < zero},
      {"Int64 (0xFFFFFFFF,0) < (0,1)", low_max < high_one},
      {"Int64 == value", high_one == (int64_t{1} << 32)},
      {"value == Int64", (int64_t{1} << 32) == high_one},
      {"value > Int64", int64_t{0} > negative},
      {"value >= Int64", int64_t{0x7FFFFFFF} >= small_low},
      {"Int64 != value", low_max != -1},
      {"Int64 copies compare equal", vqInt64(low_max) == low_max},
      {"UInt16 ordering", vqUInt16(0x8000) > vqUInt16(0x7FFF) && vqUInt16(0x8000) > 0},
  };
  for (const Check& c : checks) {
    EXPECT_TRUE(c.result) << c.name;
  }
}

// A record laid out the way the file and wire formats are: fields at odd offsets, no padding,
// copied with memcpy.
struct PackedRecord {
  uint8_t tag;
  vqUInt32 length;
  vqInt64 address;
  vqUInt16 count;
  vqInt32 delta;
};
// The sizes add up to 1 + 4 + 8 + 2 + 4 = 19 only because the wrappers need no alignment. A plain
// uint32_t after the tag would usually move to offset 4, and the record would no longer match its
// byte image.
static_assert(sizeof(PackedRecord) == 19);
static_assert(offsetof(PackedRecord, length) == 1);
static_assert(offsetof(PackedRecord, address) == 5);
static_assert(offsetof(PackedRecord, count) == 13);
static_assert(offsetof(PackedRecord, delta) == 15);

TEST(LittleEndianTest, PackedRecordIsItsBytesAtOddOffsets) {
  PackedRecord record;
  record.tag = 0xA5;
  record.length = 0x01020304u;
  // The high half has its top bit set, so the address reads back as a negative 64-bit value.
  record.address.Set(0x0A0B0C0D, 0x80000001);
  record.count = 0xBEEF;
  record.delta = -2;

  // In order: the tag, the length, the low and then the high half of the address, the count, and
  // -2 as FE FF FF FF.
  const Bytes expected = {0xA5, 0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0x01,
                          0x00, 0x00, 0x80, 0xEF, 0xBE, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(StoredImage(record), expected);

  // Read back from a buffer where the record starts at an odd address.
  Bytes buffer(1 + sizeof(PackedRecord));
  // Starting one byte into the buffer puts the record at an odd address, where its fields must
  // still read correctly.
  std::memcpy(buffer.data() + 1, expected.data(), expected.size());
  PackedRecord back;
  std::memcpy(&back, buffer.data() + 1, sizeof back);
  EXPECT_EQ(back.tag, 0xA5);
  EXPECT_EQ(back.length, 0x01020304u);
  EXPECT_EQ(back.address.Get(), static_cast<int64_t>(0x800000010A0B0C0Dull));
  EXPECT_EQ(back.count, 0xBEEF);
  EXPECT_EQ(back.delta, -2);

  PackedRecord copy = back;
  EXPECT_EQ(StoredImage(copy), expected);
}

TEST(LittleEndianTest, UsableInConstantExpressions) {
  constexpr vqUInt32 check(0xFEFE);
  // Evaluated by the compiler, so a constructor or Bytes() that stops being constexpr breaks the
  // build and not just the test.
  static_assert(check.Bytes()[0] == 0xFE && check.Bytes()[1] == 0xFE && check.Bytes()[2] == 0);
  static_assert(vqInt64(0xFFFFFFFF, 0xFFFFFFFF).Get() == -1);
  uint8_t raw[4] = {};
  // The lowest byte goes first: 0xCAFEBABE is stored as BE BA FE CA, and decoding must restore the
  // same value.
  EncodeLittleEndian32(0xCAFEBABE, raw);
  EXPECT_EQ(raw[0], 0xBE);
  EXPECT_EQ(DecodeLittleEndian32(raw), 0xCAFEBABEu);
}

}  // namespace
