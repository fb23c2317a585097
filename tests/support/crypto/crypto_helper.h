// Shared pieces of the crypto tests: random bytes and the two processor paths. Hex, the fixed
// entropy source and the OpenSSL reference of the sealed-data scheme are in tests/common.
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
