#include "crypto_helper.h"

#include "support/crypto/cpu_features.h"

Bytes RandomBytesFrom(std::mt19937& rng, size_t length) {
  Bytes out(length);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

std::string CryptoPathName(const testing::TestParamInfo<CryptoPath>& info) {
  return info.param == CryptoPath::kPortable ? "Portable" : "Instructions";
}

void CryptoPathTest::SetUp() {
  if (GetParam() == CryptoPath::kInstructions) {
    CryptoForcePortable(false);
    if (!CryptoUseAesInstructions() && !CryptoUseShaInstructions()) {
      GTEST_SKIP() << "no AES or SHA instructions on this processor";
    }
  } else {
    CryptoForcePortable(true);
  }
}

void CryptoPathTest::TearDown() { CryptoForcePortable(false); }
