/*
 * Implements the helpers that choose between the portable and the processor's crypto code and that
 * rerun a test under valgrind. The path choice is global state, set before each parameterised test
 * and put back after it. Without valgrind's header the marking functions do nothing and the rerun
 * becomes a skip.
 */
#include "crypto_helper.h"

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define VQ_HAVE_VALGRIND 1
#else
#define VQ_HAVE_VALGRIND 0
#endif

#include <cstdlib>
#include <filesystem>

#include "support/crypto/cpu_features.h"

Bytes RandomBytesFrom(std::mt19937& rng, size_t length) {
  Bytes out(length);
  // One generator step per byte, of which the low 8 bits are kept, so a fixed seed repeats the
  // same data.
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

std::string CryptoPathName(const testing::TestParamInfo<CryptoPath>& info) {
  return info.param == CryptoPath::kPortable ? "Portable" : "Instructions";
}

void CryptoPathTest::SetUp() {
  if (GetParam() == CryptoPath::kInstructions) {
    // The override must be lifted before the processor is asked what it offers. Either instruction
    // set is enough to run the test.
    CryptoForcePortable(false);
    if (!CryptoUseAesInstructions() && !CryptoUseShaInstructions()) {
      GTEST_SKIP() << "no AES or SHA instructions on this processor";
    }
  } else {
    CryptoForcePortable(true);
  }
}

void CryptoPathTest::TearDown() { CryptoForcePortable(false); }

bool RunningUnderValgrind() {
#if VQ_HAVE_VALGRIND
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

void MarkSecret(const void* data, size_t length) {
#if VQ_HAVE_VALGRIND
  VALGRIND_MAKE_MEM_UNDEFINED(data, length);
#else
  (void)data;
  (void)length;
#endif
}

void MarkPublic(const void* data, size_t length) {
#if VQ_HAVE_VALGRIND
  VALGRIND_MAKE_MEM_DEFINED(data, length);
#else
  (void)data;
  (void)length;
#endif
}

void RunThisTestUnderValgrind() {
#if !VQ_HAVE_VALGRIND
  GTEST_SKIP() << "no valgrind headers";
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "valgrind cannot run a sanitizer build";
#else
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no valgrind";
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The exit code 3 turns a memcheck report into a failed command. Inside valgrind
  // RunningUnderValgrind is true, so the child does the work instead of starting another one.
  const std::string command = "valgrind -q --error-exitcode=3 '" + self + "' --gtest_filter=" +
                              filter + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << "valgrind saw a branch or a lookup on secret bytes";
#endif
}
