/*
 * Checks the texts given for cipher error codes, and a byte comparison whose branches must not
 * depend on the data. The comparison is tested for its result in a normal run and for its branches
 * under valgrind.
 */
#include "support/crypto/cipher_error.h"

#include <gtest/gtest.h>

#include "crypto_helper.h"
#include "support/crypto/constant_time.h"

namespace {

TEST(CipherErrorTest, NamesAndOutOfRangeCodes) {
  EXPECT_STREQ(CipherErrorName(vqCipherError::kOk), "Clib exception error code 55000");
  EXPECT_STREQ(CipherErrorName(vqCipherError::kTagMismatch), "Clib exception error code 55005");
  EXPECT_STREQ(CipherErrorName(vqCipherError::kAlreadyStarted), "Clib exception error code 55016");
  // 17 is one past 16, the offset of the highest number named above, and -1 lies below zero; both
  // sides fall back to 55001.
  for (int outside : {17, 40, -1, 1000}) {
    EXPECT_STREQ(CipherErrorName(outside), "Clib exception error code 55001") << outside;
  }
}

TEST(ConstantTimeEqualTest, EveryPositionCounts) {
  uint8_t a[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t b[10];
  memcpy(b, a, sizeof a);
  EXPECT_TRUE(ConstantTimeEqual(a, b, sizeof a));
  EXPECT_TRUE(ConstantTimeEqual(a, b, 0));
  for (size_t i = 0; i < sizeof a; ++i) {
    b[i] ^= 0x80;
    EXPECT_FALSE(ConstantTimeEqual(a, b, sizeof a)) << i;
    b[i] ^= 0x80;
  }
}

// Under valgrind the compared bytes are secret: a compare that stops at the first difference fails
// here.
TEST(ConstantTimeEqualTest, NoBranchOnTheComparedBytes) {
  if (!RunningUnderValgrind()) return RunThisTestUnderValgrind();
  uint8_t a[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  uint8_t b[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
  MarkSecret(a, sizeof a);
  MarkSecret(b, sizeof b);
  bool equal = ConstantTimeEqual(a, b, sizeof a);
  // The verdict is computed from secret bytes, so it has to count as known before EXPECT_FALSE
  // branches on it.
  MarkPublic(&equal, sizeof equal);
  EXPECT_FALSE(equal);
}

}  // namespace
