#include "support/crypto/random_pool.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>

#include "crypto_helper.h"
#include "support/crypto/sha1.h"

namespace {

// A source that hands out at most 8 bytes per call from a simple counter, and counts its calls.
int gCalls = 0;
uint8_t gNext = 0;
int EightBytes(uint8_t* buffer, int length) {
  ++gCalls;
  int n = length < 8 ? length : 8;
  for (int i = 0; i < n; ++i) buffer[i] = gNext++;
  return n;
}

int OneByte(uint8_t* buffer, int length) {
  if (length <= 0) return 0;
  buffer[0] = gNext++;
  return 1;
}

TEST(RandomPoolTest, EightByteSourceTakes33CallsPerUpdate) {
  gCalls = 0;
  RandomPool pool;
  pool.Init(EightBytes);
  EXPECT_EQ(gCalls, 2 * 33);  // Init updates twice
  uint8_t out[kRandomPoolSize];
  pool.Fetch(out, kRandomPoolSize);
  EXPECT_EQ(gCalls, 2 * 33) << "the first 260 bytes come from the output buffer";
  pool.Fetch(out, 1);
  EXPECT_EQ(gCalls, 3 * 33);
  pool.End();
}

// A fixed source gives a fixed stream however it is fetched (the tests of the sealing functions
// rely on this), and a source's chunk size does not matter as long as its bytes are the same.
TEST(RandomPoolTest, FixedSourceIsRepeatableAcrossFetchSizes) {
  gNext = 0;
  RandomPool a;
  a.Init(EightBytes);
  Bytes whole(1000);
  a.Fetch(whole.data(), whole.size());
  a.End();

  gNext = 0;
  RandomPool b;
  b.Init(OneByte);
  Bytes pieces(1000);
  for (size_t at = 0; at < pieces.size(); at += 37) {
    b.Fetch(pieces.data() + at, std::min<size_t>(37, pieces.size() - at));
  }
  b.End();
  EXPECT_EQ(ToHex(whole), ToHex(pieces));
  // The output is mixed, not the counter bytes themselves.
  EXPECT_NE(whole[0], 0);
  EXPECT_NE(whole[1], whole[0] + 1);
}

// The mixing step by its definition: each 20-byte slice becomes SHA-1's compression of the
// 64 bytes from it (wrapping) chained on the 20 bytes before it (wrapping), words little-endian,
// later slices seeing earlier results.
TEST(RandomPoolTest, MixFollowsItsDefinition) {
  std::mt19937 rng(14);
  Bytes buffer = RandomBytesFrom(rng, kRandomPoolSize);
  Bytes expected = buffer;
  for (size_t i = 0; i < kRandomPoolSize; i += 20) {
    uint32_t h[5];
    for (int w = 0; w < 5; ++w) {
      size_t at = (i + kRandomPoolSize - 20 + 4 * w) % kRandomPoolSize;
      h[w] = expected[at] | expected[at + 1] << 8 | expected[at + 2] << 16 |
             uint32_t{expected[at + 3]} << 24;
    }
    uint8_t block[64];
    for (size_t j = 0; j < 64; ++j) block[j] = expected[(i + j) % kRandomPoolSize];
    Sha1CompressBlocksPortable(h, block, 1);
    for (int w = 0; w < 5; ++w) {
      for (int b = 0; b < 4; ++b) expected[i + 4 * w + b] = static_cast<uint8_t>(h[w] >> (8 * b));
    }
  }
  RandomPoolMix(buffer.data());
  EXPECT_EQ(ToHex(buffer), ToHex(expected));
}

TEST(RandomPoolTest, SystemSourceGivesDistinctSaltsAndEndWipes) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    RandomPool pool;
    pool.Init(EntropyCallback);
    uint8_t salt[16];
    pool.Fetch(salt, sizeof salt);
    seen.insert(ToHex(salt, sizeof salt));
    pool.End();
    EXPECT_EQ(Bytes(pool.pool, pool.pool + kRandomPoolSize), Bytes(kRandomPoolSize, 0));
    EXPECT_EQ(Bytes(pool.output, pool.output + kRandomPoolSize), Bytes(kRandomPoolSize, 0));
  }
  EXPECT_EQ(seen.size(), 50u) << "two pools made back to back must not share a salt";
}

// Bytes handed out (certificate passwords and challenges among them) are not kept in the pool
// until it next refills: their place in the output buffer is wiped, whatever the fetch size, and
// the bytes still to come are as they were.
TEST(RandomPoolTest, HandedOutBytesAreWipedFromThePool) {
  for (size_t size : {size_t{1}, size_t{16}, size_t{128}, kRandomPoolSize}) {
    SCOPED_TRACE(size);
    gNext = 0;
    RandomPool pool;
    pool.Init(EightBytes);
    const Bytes before(pool.output, pool.output + kRandomPoolSize);
    Bytes handedOut(size);
    pool.Fetch(handedOut.data(), size);
    EXPECT_EQ(Bytes(pool.output, pool.output + size), Bytes(size, 0));
    EXPECT_EQ(Bytes(pool.output + size, pool.output + kRandomPoolSize),
              Bytes(before.begin() + static_cast<long>(size), before.end()));
    pool.End();
  }
}

TEST(EntropyTest, SourcesFillWhatTheyReport) {
  uint8_t buffer[300];
  EXPECT_EQ(SystemEntropy(buffer, 300), 300);
  EXPECT_EQ(SystemEntropy(buffer, 0), 0);
  EXPECT_EQ(EntropyCallback(buffer, 5), 5);
  EXPECT_EQ(PerformanceCounterEntropy(buffer, 300), 8);
  EXPECT_EQ(PerformanceCounterEntropy(buffer, 3), 3);
  EXPECT_EQ(PerformanceCounterEntropy(buffer, 0), 0);
}

// The kernel hands out at most 32 MiB per call: a larger request must loop over short reads and
// fill everything.
TEST(EntropyTest, LargeRequestIsFilledToTheEnd) {
  const int length = 40 << 20;
  std::vector<uint8_t> buffer(static_cast<size_t>(length), 0);
  ASSERT_EQ(SystemEntropy(buffer.data(), length), length);
  EXPECT_NE(Bytes(buffer.end() - 64, buffer.end()), Bytes(64, 0));
}

// Injected sources get a fresh pool on every call: the same source state gives the same bytes, as
// a pool of its own would.
TEST(FetchRandomTest, InjectedSourceIsRepeatableCallByCall) {
  gNext = 0;
  RandomPool own;
  own.Init(EightBytes);
  uint8_t expected[24];
  own.Fetch(expected, sizeof expected);
  own.End();
  for (int round = 0; round < 2; ++round) {
    gNext = 0;
    uint8_t got[24];
    FetchRandom(EightBytes, got, sizeof got);
    EXPECT_EQ(ToHex(got, sizeof got), ToHex(expected, sizeof expected)) << "round " << round;
  }
}

// The system source's pool lives on in its thread: every salt differs, within a thread and
// between threads that start at the same moment.
TEST(FetchRandomTest, SystemSourceNeverRepeatsAcrossCallsOrThreads) {
  std::set<std::string> seen;
  std::mutex seenLock;
  auto draw = [&] {
    for (int i = 0; i < 100; ++i) {
      uint8_t salt[16];
      FetchRandom(EntropyCallback, salt, sizeof salt);
      std::lock_guard<std::mutex> hold(seenLock);
      seen.insert(ToHex(salt, sizeof salt));
    }
  };
  std::thread a(draw), b(draw);
  a.join();
  b.join();
  draw();
  EXPECT_EQ(seen.size(), 300u);
}

// A forked child holds a copy of its parent's pool: going on from it would hand the child the
// very salts the parent draws next.
TEST(FetchRandomTest, ForkedChildDrawsOtherBytesThanItsParent) {
  uint8_t primed[16];
  FetchRandom(SystemEntropy, primed, sizeof primed);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    uint8_t drawn[16];
    FetchRandom(SystemEntropy, drawn, sizeof drawn);
    _exit(write(pipeEnds[1], drawn, sizeof drawn) == sizeof drawn ? 0 : 1);
  }
  close(pipeEnds[1]);
  uint8_t parentDraw[16];
  FetchRandom(SystemEntropy, parentDraw, sizeof parentDraw);
  uint8_t childDraw[16];
  const ssize_t got = read(pipeEnds[0], childDraw, sizeof childDraw);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, 16);
  EXPECT_NE(ToHex(childDraw, sizeof childDraw), ToHex(parentDraw, sizeof parentDraw));
}

// A source that gives nothing would leave the pool refilling for ever, or sealing with a fixed
// salt: the process stops instead.
TEST(RandomPoolDeathTest, SourceThatGivesNothingStopsTheProcess) {
  auto nothing = [](uint8_t*, int) { return 0; };
  EXPECT_DEATH(
      {
        RandomPool pool;
        pool.Init(nothing);
      },
      "");
}

}  // namespace
