// Shared pieces of the crypto tests: random bytes, the two processor paths and the constant-time
// checks under valgrind. Hex, the fixed entropy source and the OpenSSL reference of the
// sealed-data scheme are in tests/common.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "tests/common/crypto_reference.h"

Bytes RandomBytesFrom(std::mt19937& rng, size_t length);

enum class CryptoPath { kPortable, kInstructions };
std::string CryptoPathName(const testing::TestParamInfo<CryptoPath>& info);

// Runs each test once on the portable path and once on the processor's instructions (skipped
// where the processor has neither AES nor SHA instructions).
class CryptoPathTest : public testing::TestWithParam<CryptoPath> {
 protected:
  void SetUp() override;
  void TearDown() override;
};

#define INSTANTIATE_CRYPTO_PATHS(suite)                                                    \
  INSTANTIATE_TEST_SUITE_P(Paths, suite,                                                   \
                           testing::Values(CryptoPath::kPortable, CryptoPath::kInstructions), \
                           CryptoPathName)

// Constant-time checks: under valgrind's memcheck, bytes marked secret count as uninitialised, so
// memcheck reports every branch and every memory address that depends on them (a table looked up
// by a key byte, a compare that stops at the first difference).
//
// A check runs its secret work only inside valgrind and otherwise starts the test again there:
//   if (!RunningUnderValgrind()) return RunThisTestUnderValgrind();
bool RunningUnderValgrind();
// Marks `length` bytes as secret, or (MarkPublic) as known again, for example a result that is
// compared afterwards. Nothing outside valgrind.
void MarkSecret(const void* data, size_t length);
void MarkPublic(const void* data, size_t length);
// Runs the current test alone in this program under valgrind and fails it when memcheck reports
// an error; skips where valgrind or its headers are missing, and in sanitizer builds (valgrind
// cannot run them).
void RunThisTestUnderValgrind();
