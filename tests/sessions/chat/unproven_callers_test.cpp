// The count of callers let go before they proved the key: the first after a quiet interval is told
// in full, the rest within the interval are counted and told in one line when it is over.
#include "sessions/chat/unproven_callers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int64_t kInterval = 60000;

std::string Due(UnprovenCallers& callers, int64_t nowMs) {
  vqString line;
  return callers.TakeDue(nowMs, kInterval, &line) ? std::string(line.c_str()) : std::string();
}

TEST(UnprovenCallersTest, TheFirstAfterAQuietIntervalIsToldInFullTheRestOnceAnInterval) {
  UnprovenCallers callers;
  EXPECT_EQ(callers.NextDueMs(), -1);
  EXPECT_TRUE(callers.Note(vqString("10.0.0.1"), 1000, kInterval)) << "the first: in full";
  EXPECT_EQ(callers.NextDueMs(), -1) << "nobody counted";
  EXPECT_FALSE(callers.Note(vqString("10.0.0.2"), 2000, kInterval));
  EXPECT_FALSE(callers.Note(vqString("10.0.0.2"), 3000, kInterval));
  EXPECT_EQ(callers.NextDueMs(), 1000 + kInterval);
  EXPECT_EQ(Due(callers, 1000 + kInterval - 1), "");
  EXPECT_EQ(Due(callers, 1000 + kInterval),
            "2 callers were let go before they proved the key: 10.0.0.2 (2)");
  EXPECT_EQ(callers.NextDueMs(), -1);

  // Within the interval that the line opened, a caller is still counted.
  const int64_t next = 1000 + 2 * kInterval;
  EXPECT_FALSE(callers.Note(vqString("10.0.0.3"), next - 1, kInterval));
  EXPECT_EQ(Due(callers, next), "1 caller was let go before they proved the key: 10.0.0.3 (1)");
  // An interval without anybody: the next caller is told in full again.
  EXPECT_EQ(Due(callers, next + kInterval), "");
  EXPECT_TRUE(callers.Note(vqString("10.0.0.4"), next + kInterval, kInterval));
  EXPECT_FALSE(callers.Note(vqString("10.0.0.4"), next + kInterval + 1, kInterval));
}

TEST(UnprovenCallersTest, ALineNamesAFewAddressesAndCountsTheOthersTogether) {
  UnprovenCallers callers;
  EXPECT_TRUE(callers.Note(vqString("first"), 0, kInterval));
  for (int i = 0; i < 7; ++i) {
    vqString address("192.0.2.");
    address << i;
    EXPECT_FALSE(callers.Note(address, 10 + i, kInterval));
  }
  EXPECT_FALSE(callers.Note(vqString("192.0.2.0"), 20, kInterval));
  vqString line;
  // At the server's end, what was counted is told whether due or not; then nothing is left.
  ASSERT_TRUE(callers.TakeAll(&line));
  EXPECT_EQ(std::string(line.c_str()),
            "8 callers were let go before they proved the key: 192.0.2.0 (2), 192.0.2.1 (1), "
            "192.0.2.2 (1), 192.0.2.3 (1), other addresses (3)");
  EXPECT_FALSE(callers.TakeAll(&line));
}

}  // namespace
