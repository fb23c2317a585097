/*
 * Turns an entropy source into random bytes through a pool stirred with SHA-1 compressions.
 * FetchRandom picks the pool: one kept by the thread for the system sources, a throwaway one for
 * any other. Fetch copies from the output buffer and calls Update once that is spent. Update
 * passes the previous pool state to the output and folds new source bytes into the pool, so a draw
 * reaches callers one refill later.
 */
#include "support/crypto/random_pool.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "support/crypto/sha1.h"
#include "support/platform/fork_generation.h"
#include "support/platform/random_bytes.h"
#include "support/platform/wipe_secret.h"

namespace {

constexpr size_t kDigest = kSha1DigestLength;

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void StoreLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int SystemEntropy(uint8_t* buffer, int length) {
  if (length <= 0) return 0;
  if (!RandomBytes(buffer, static_cast<size_t>(length))) std::abort();
  return length;
}

int EntropyCallback(uint8_t* buffer, int length) { return SystemEntropy(buffer, length); }

int PerformanceCounterEntropy(uint8_t* buffer, int length) {
  if (length <= 0) return 0;
  const uint64_t now = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
  const int count = length < 8 ? length : 8;
  for (int i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(now >> (8 * i));
  return count;
}

void RandomPoolMix(uint8_t buffer[kRandomPoolSize]) {
  uint8_t block[kSha1BlockLength];
  uint32_t h[5];
  // Replaces each 20-byte digest with the compression of the 64 bytes starting there, chained from
  // the digest before it; both wrap round. At i = 0 the chain is bytes 240 to 259; at i = 240 the
  // block ends with bytes 0 to 43, already mixed in this pass.
  for (size_t i = 0; i < kRandomPoolSize; i += kDigest) {
    const size_t chain = (i + kRandomPoolSize - kDigest) % kRandomPoolSize;
    for (int w = 0; w < 5; ++w) h[w] = LoadLe32(buffer + chain + 4 * w);
    for (size_t j = 0; j < kSha1BlockLength; ++j) block[j] = buffer[(i + j) % kRandomPoolSize];
    Sha1CompressBlocks(h, block, 1);
    for (int w = 0; w < 5; ++w) StoreLe32(buffer + i + 4 * w, h[w]);
  }
  WipeSecret(block, sizeof block);
  WipeSecret(h, sizeof h);
}

void RandomPool::Update() {
  std::memcpy(output, pool, kRandomPoolSize);
  size_t filled = 0;
  while (filled < kRandomPoolSize) {
    const int got = source(pool + filled, static_cast<int>(kRandomPoolSize - filled));
    if (got <= 0) std::abort();
    const size_t n = static_cast<size_t>(got);
    // A source may fill less than asked, hence the loop; a count above the room left is cut so
    // that filled stops at exactly 260.
    filled += n < kRandomPoolSize - filled ? n : kRandomPoolSize - filled;
  }
  // output still holds the unmixed old state here, so this step must come before output is mixed.
  for (size_t i = 0; i < kRandomPoolSize; ++i) pool[i] ^= static_cast<uint8_t>(~output[i]);
  RandomPoolMix(pool);
  RandomPoolMix(output);
}

void RandomPool::Init(vqEntropySource entropySource) {
  std::memset(pool, 0, sizeof pool);
  std::memset(output, 0, sizeof output);
  position = 0;
  source = entropySource;
  Update();
  for (int i = 0; i < 20; ++i) RandomPoolMix(pool);
  // The first Update left output as the mix of a zeroed pool, the same for every source; this one
  // replaces it with seeded bytes.
  Update();
  position = 0;
}

void RandomPool::Fetch(uint8_t* out, size_t length) {
  while (length > 0) {
    if (position >= kRandomPoolSize) {
      Update();
      position = 0;
    }
    // With position 250 and 30 bytes wanted, 10 are taken here, then a refill supplies the other
    // 20.
    size_t take = kRandomPoolSize - position;
    if (take > length) take = length;
    std::memcpy(out, output + position, take);
    // Bytes handed out (passwords, challenges) do not stay here until the next refill.
    WipeSecret(output + position, take);
    out += take;
    length -= take;
    position += static_cast<unsigned>(take);
  }
}

void RandomPool::End() {
  WipeSecret(pool, sizeof pool);
  WipeSecret(output, sizeof output);
  position = 0;
  source = nullptr;
}

namespace {

// The calling thread's pool on the program's own source, seeded on first use.
class ThreadPool {
 public:
  ~ThreadPool() {
    if (seeded_) pool_.End();
  }

  void Fetch(uint8_t* out, size_t length) {
    const unsigned generation = ForkGeneration();
    // A forked child inherits a copy of this pool and would hand out the same bytes as its parent,
    // so a changed generation forces a new seeding.
    if (!seeded_ || generation != generation_) {
      pool_.Init(SystemEntropy);
      seeded_ = true;
      generation_ = generation;
    }
    pool_.Fetch(out, length);
  }

 private:
  RandomPool pool_;
  bool seeded_ = false;
  unsigned generation_ = 0;
};

bool IsSystemSource(vqEntropySource source) {
  return source == SystemEntropy || source == EntropyCallback;
}

}  // namespace

void FetchRandom(vqEntropySource source, uint8_t* out, size_t length) {
  if (IsSystemSource(source)) {
    thread_local ThreadPool threadPool;
    threadPool.Fetch(out, length);
    return;
  }
  RandomPool pool;
  pool.Init(source);
  pool.Fetch(out, length);
  pool.End();
}
