// The random bytes of the authentication exchange come from the pool's entropy source alone: the
// system's by default, never a clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "sessions/control/cscr_blocks.h"
#include "tests/common/crypto_reference.h"

namespace {

std::atomic<int> gCalls{0};

int CountingEntropy(uint8_t* buffer, int length) {
  ++gCalls;
  return FixedEntropy(buffer, length);
}

TEST(CscrRandomTest, FillRandomTakesEveryByteFromItsSource) {
  gCalls = 0;
  FillRandom(nullptr, 16, CountingEntropy);
  uint8_t untouched[4] = {9, 9, 9, 9};
  FillRandom(untouched, 0, CountingEntropy);
  EXPECT_EQ(gCalls.load(), 0);
  EXPECT_EQ(untouched[0], 9);

  // A fixed source gives the same bytes every time: nothing else (no clock) goes in.
  Bytes a(300, 0xAA), b(300, 0x55);
  FillRandom(a.data(), a.size(), CountingEntropy);
  FillRandom(b.data(), b.size(), CountingEntropy);
  EXPECT_GT(gCalls.load(), 0);
  EXPECT_TRUE(a == b);

  // The default source is the system's: two fills differ, and neither is the fixed one.
  Bytes c(300), d(300);
  FillRandom(c.data(), c.size());
  FillRandom(d.data(), d.size());
  EXPECT_FALSE(c == d);
  EXPECT_FALSE(c == a);
}

TEST(CscrRandomTest, NewRandomBlockReplacesTheBlockWithFreshBytes) {
  WipedBytes first, second;
  ASSERT_TRUE(NewRandomBlock(&first));
  ASSERT_TRUE(NewRandomBlock(&second));
  ASSERT_EQ(first.Size(), kCscrRandomBlockSize);
  EXPECT_NE(std::memcmp(first.Data(), second.Data(), kCscrRandomBlockSize), 0);
  EXPECT_NE(std::memcmp(first.Data(), Bytes(kCscrRandomBlockSize, 0).data(),
                        kCscrRandomBlockSize),
            0);
}

}  // namespace
