// The pauses of the side that connects to the partner's file server between refused tries.
#include <gtest/gtest.h>

#include <vector>

#include "sessions/transfer/transfer_start.h"

namespace {

// The server is usually listening a moment after the first try: the first pauses are short and
// grow to the configured longest one, never beyond it.
TEST(TransferConnectPauseTest, StartsShortAndDoublesUpToTheLongestPause) {
  struct Case {
    int longestMs;
    std::vector<int> pauses;  // after 1, 2, 3 ... refused tries
  };
  const Case cases[] = {
      {200, {1, 2, 4, 8, 16, 32, 64, 128, 200, 200, 200}},
      {20, {1, 2, 4, 8, 16, 20, 20}},
      {1, {1, 1, 1}},
      {0, {0, 0}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.pauses.size(); ++i) {
      EXPECT_EQ(TransferConnectPauseMs(static_cast<int>(i) + 1, c.longestMs), c.pauses[i])
          << "longest " << c.longestMs << " ms, after " << i + 1 << " tries";
    }
  }
  // However many tries failed, the pause stays at the longest (no overflow).
  EXPECT_EQ(TransferConnectPauseMs(1000000, 200), 200);
}

}  // namespace
