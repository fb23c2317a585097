// The UP record's cleared values at their offsets, and what makes it valid.
#include "sessions/chatroom/up_record.h"

#include <gtest/gtest.h>

namespace {

TEST(UpRecord, ClearGivesTheLayoutsValues) {
  SppcrUpRecord record;
  // Every byte starts as 0xAB, a value the cleared layout never has, so a byte that Clear leaves
  // alone fails at its own offset.
  std::fill(std::begin(record.bytes), std::end(record.bytes), 0xAB);
  record.Clear();
  for (size_t i = 0; i < sizeof record.bytes; ++i) {
    uint8_t expected = 0;
    if (i == 0 || i == 1) expected = 0xFE;     // 65278
    if (i == 5) expected = 0x04;               // 1024
    if (i >= 219 && i < 227) expected = 0xFF;  // -1, -1
    ASSERT_EQ(record.bytes[i], expected) << "offset " << i;
  }
  EXPECT_TRUE(record.IsValid());
}

TEST(UpRecord, OnlyTheFirstTwoFieldsDecide) {
  SppcrUpRecord record;
  std::fill(record.bytes + 8, std::end(record.bytes), 0x77);
  EXPECT_TRUE(record.IsValid());
  for (size_t at : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u}) {
    SppcrUpRecord changed;
    // A new record each time keeps it to one flipped bit, so each of the eight bytes must count on
    // its own.
    changed.bytes[at] ^= 0x01;
    EXPECT_FALSE(changed.IsValid()) << "offset " << at;
  }
}

}  // namespace
