#include "support/crypto/cpu_features.h"

#include <atomic>

namespace {

std::atomic<bool> gForcePortable{false};

#if defined(__x86_64__) || defined(__i386__)
bool HasAes() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
  }();
  return has;
}

bool HasSha() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") &&
           __builtin_cpu_supports("ssse3");
  }();
  return has;
}
#else
bool HasAes() { return false; }
bool HasSha() { return false; }
#endif

}  // namespace

bool CryptoUseAesInstructions() {
  return HasAes() && !gForcePortable.load(std::memory_order_relaxed);
}

bool CryptoUseShaInstructions() {
  return HasSha() && !gForcePortable.load(std::memory_order_relaxed);
}

void CryptoForcePortable(bool portable) { gForcePortable.store(portable, std::memory_order_relaxed); }
