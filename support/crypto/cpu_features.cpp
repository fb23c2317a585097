/*
 * Probes the processor with cpuid once, at the first query, and answers later queries from the
 * stored result. The AES and SHA answers also depend on a process-wide switch that is not cached,
 * so a change to it shows at the next query. Builds for processors other than x86 answer false
 * throughout.
 */
#include "support/crypto/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

std::atomic<bool> gForcePortable{false};

#if defined(__x86_64__) || defined(__i386__)
// Read with cpuid directly: not every compiler's __builtin_cpu_supports knows the SHA extensions.
struct Features {
  bool aes = false;
  bool sha = false;
  bool ssse3 = false;
};

Features ReadFeatures() {
  Features f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  // Both bits are saved now because the leaf 7 query below overwrites ecx, and the SHA test still
  // needs them.
  const bool ssse3 = (ecx & (1u << 9)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  f.aes = sse41 && (ecx & (1u << 25)) != 0;
  f.ssse3 = ssse3;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    f.sha = ssse3 && sse41 && (ebx & (1u << 29)) != 0;
  }
  return f;
}

const Features& CpuFeatures() {
  static const Features features = ReadFeatures();
  return features;
}

bool HasAes() { return CpuFeatures().aes; }
bool HasSha() { return CpuFeatures().sha; }
bool HasSsse3() { return CpuFeatures().ssse3; }
#else
bool HasAes() { return false; }
bool HasSha() { return false; }
bool HasSsse3() { return false; }
#endif

}  // namespace

bool CryptoUseAesInstructions() {
  return HasAes() && !gForcePortable.load(std::memory_order_relaxed);
}

bool CryptoUseShaInstructions() {
  return HasSha() && !gForcePortable.load(std::memory_order_relaxed);
}

bool CryptoUseByteShuffle() { return HasSsse3(); }

void CryptoForcePortable(bool portable) { gForcePortable.store(portable, std::memory_order_relaxed); }
