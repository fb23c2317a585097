#include "support/crypto/cipher_error.h"

#include <gtest/gtest.h>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define VQ_HAVE_VALGRIND 1
#else
#define VQ_HAVE_VALGRIND 0
#endif

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/crypto/constant_time.h"

namespace {

TEST(CipherErrorTest, NamesAndOutOfRangeCodes) {
  EXPECT_STREQ(CipherErrorName(vqCipherError::kOk), "Clib exception error code 55000");
  EXPECT_STREQ(CipherErrorName(vqCipherError::kTagMismatch), "Clib exception error code 55005");
  EXPECT_STREQ(CipherErrorName(vqCipherError::kAlreadyStarted), "Clib exception error code 55016");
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

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Under valgrind the compared bytes are marked uninitialised: any branch or table lookup that
// depends on them is reported, so a compare that stops at the first difference fails here. Outside
// valgrind the test starts itself under it.
TEST(ConstantTimeEqualTest, NoBranchOnTheComparedBytes) {
#if !VQ_HAVE_VALGRIND
  GTEST_SKIP() << "no valgrind headers";
#else
  if (RUNNING_ON_VALGRIND) {
    uint8_t a[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint8_t b[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11};
    VALGRIND_MAKE_MEM_UNDEFINED(a, sizeof a);
    VALGRIND_MAKE_MEM_UNDEFINED(b, sizeof b);
    bool equal = ConstantTimeEqual(a, b, sizeof a);
    VALGRIND_MAKE_MEM_DEFINED(&equal, sizeof equal);
    EXPECT_FALSE(equal);
    return;
  }
  if (kSanitized) GTEST_SKIP() << "valgrind cannot run a sanitizer build";
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no valgrind";
  const std::string command =
      "valgrind -q --error-exitcode=3 '" + std::filesystem::read_symlink("/proc/self/exe").string() +
      "' --gtest_filter=ConstantTimeEqualTest.NoBranchOnTheComparedBytes >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "valgrind saw a branch on secret bytes";
#endif
}

}  // namespace
