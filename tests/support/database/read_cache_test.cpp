// vqDatabase's read cache: reads give the bytes the file holds, across chunk edges and as the file
// grows, with this object's own writes, whether the file fits the cache or not; a missing chunk
// brings the chunks after it only while the file fits; a look at the header sees another writer's
// changes, even a rewrite in place; a write cut short leaves nothing stale behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "db_test_helper.h"
#include "support/database/database.h"
#include "support/database/read_cache.h"
#include "support/platform/positional_io.h"

namespace {

constexpr size_t kChunk = vqReadCache::kChunkSize;

// Random writes, appends and reads through one object; every read must give what the file itself
// holds (read apart from the database), whether it came from the cache or not.
TEST(DatabaseReadCache, ReadsMatchTheFileAcrossChunkEdgesAndGrowth) {
  ScratchFolder dir;
  const std::string path = dir.File("cache.vqd");
  std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 100, 'E'));
  // Blocks of uneven sizes, so that their edges fall anywhere in a chunk.
  std::vector<std::pair<uint64_t, uint32_t>> blocks;
  auto add = [&](uint32_t size) {
    const uint64_t address = db.Allocate(size, kAllocFirstFit);
    ASSERT_NE(0u, address);
    blocks.emplace_back(address, size);
  };
  add(static_cast<uint32_t>(2 * kChunk + 777));
  int reads = 0;
  for (int round = 0; round < 400; ++round) {
    const int action = static_cast<int>(random() % 8);
    if (action == 0) {
      add(static_cast<uint32_t>(100 + random() % (kChunk / 2)));  // the file grows
      continue;
    }
    const auto& [address, size] = blocks[random() % blocks.size()];
    // Lengths up to a little beyond the longest read the cache serves.
    const size_t most = std::min<size_t>(size, vqReadCache::kMaxCachedRead + 50);
    const size_t length = 1 + random() % most;
    const uint64_t at = address + random() % (size - length + 1);
    if (action < 3) {
      // Random bytes, or a stretch of zeros with a few bytes set (chunks are held packed).
      std::vector<uint8_t> bytes(length);
      const bool sparse = random() % 2 == 0;
      for (uint8_t& b : bytes) b = sparse && random() % 16 ? 0 : static_cast<uint8_t>(random());
      ASSERT_DB_OK(db.Write(bytes.data(), bytes.size(), at));
      continue;
    }
    std::vector<uint8_t> got(length);
    ASSERT_DB_OK(db.Read(got.data(), got.size(), at));
    ASSERT_EQ(static_cast<int64_t>(at + length), db.Tell());
    const std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_LE(at + length, file.size());
    ASSERT_TRUE(std::equal(got.begin(), got.end(), file.begin() + static_cast<ptrdiff_t>(at)))
        << "round " << round << ", " << length << " bytes at " << at;
    ++reads;
  }
  EXPECT_GT(reads, 100);
  // Past the end of the file a read fails, as it does without a cache.
  const uint64_t end = db.FreeSpaceAddress();
  uint8_t byte[2];
  EXPECT_DB(vqDatabaseError::kReadFile, db.Read(byte, 2, end - 1));
  EXPECT_DB(vqDatabaseError::kReadFile, db.Read(byte, 1, end + kChunk));
}

// Chunks are held packed, without their long runs of zeros: every pattern of zeros comes back
// byte for byte, read from the file into the cache or patched there by a write, in every piece.
TEST(DatabaseReadCache, PackedChunksGiveBackEveryByte) {
  struct Pattern {
    const char* name;
    std::function<uint8_t(size_t)> byte;
  };
  const Pattern patterns[] = {
      {"all zeros", [](size_t) { return uint8_t{0}; }},
      {"no zeros", [](size_t i) { return static_cast<uint8_t>(1 + i % 255); }},
      {"runs of 7 to 18 zeros",
       [](size_t i) { return i % 29 < 7 + i / 29 % 12 ? uint8_t{0} : uint8_t{0x5A}; }},
      {"one byte at each end", [](size_t i) { return i == 0 || i == kChunk - 1 ? 7 : 0; }},
      {"zeros at both ends", [](size_t i) { return i < 100 || i > kChunk - 30 ? 0 : 9; }},
      {"records padded with zeros", [](size_t i) { return i % 592 < 77 ? 0xC3 : 0; }},
  };
  ScratchFolder dir;
  const std::string path = dir.File("packed.vqd");
  std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
  for (const Pattern& pattern : patterns) {
    SCOPED_TRACE(pattern.name);
    vqDatabase db;
    ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
    // Three whole chunks and a short one at the end of the file.
    const uint64_t address = db.Allocate(static_cast<uint32_t>(3 * kChunk + 1000), kAllocFirstFit);
    ASSERT_NE(0u, address);
    const uint64_t start = (address + kChunk - 1) / kChunk * kChunk;
    std::vector<uint8_t> model(address + 3 * kChunk + 1000 - start);
    for (size_t i = 0; i < model.size(); ++i) model[i] = pattern.byte(i % kChunk);
    ASSERT_DB_OK(db.Write(model.data(), model.size(), start));
    for (int round = 0; round < 300; ++round) {
      if (round % 100 == 0) db.ForgetReads();  // read from the file again
      const size_t length = 1 + random() % vqReadCache::kMaxCachedRead;
      if (length > model.size()) continue;
      const size_t at = random() % (model.size() - length + 1);
      if (round % 7 == 3) {
        // A write turns zeros into data or data into zeros.
        for (size_t i = at; i < at + length; ++i) model[i] = model[i] == 0 ? 0x11 : 0;
        ASSERT_DB_OK(db.Write(model.data() + at, length, start + at));
        continue;
      }
      std::vector<uint8_t> got(length);
      ASSERT_DB_OK(db.Read(got.data(), length, start + at));
      ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + static_cast<ptrdiff_t>(at)))
          << "round " << round << ", " << length << " bytes at " << at;
    }
    ASSERT_DB_OK(db.Close());
  }
}

// A file longer than the slots reach, of records padded with zeros as stored lists are: random
// writes and reads through one object (chunks that share a slot take turns, and more chunks than
// fit the capacity come and go); every read gives what was written, and the cache never holds
// more than its capacity.
TEST(DatabaseReadCache, ReadsOfAFileLongerThanTheCacheMatchTheFile) {
  ScratchFolder dir;
  const std::string path = dir.File("long.vqd");
  std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
  const uint32_t size = static_cast<uint32_t>(vqReadCache::kSlotCount * kChunk + 3 * kChunk + 123);
  const uint64_t address = db.Allocate(size, kAllocFirstFit);
  ASSERT_NE(0u, address);
  // 40 bytes set in every 64: a chunk packs into about two thirds of itself.
  std::vector<uint8_t> model(size);
  for (size_t i = 0; i < model.size(); ++i) {
    model[i] = i % 64 < 40 ? static_cast<uint8_t>(1 + i % 251) : 0;
  }
  ASSERT_DB_OK(db.Write(model.data(), model.size(), address));
  db.ForgetReads();
  for (int round = 0; round < 6000; ++round) {
    const size_t length = 1 + random() % (vqReadCache::kMaxCachedRead + 50);
    const size_t at = random() % (size - length + 1);
    if (random() % 4 == 0) {
      for (size_t i = at; i < at + length; ++i) model[i] = random() % 2 ? 0 : random() % 256;
      ASSERT_DB_OK(db.Write(model.data() + at, length, address + at));
      continue;
    }
    std::vector<uint8_t> got(length);
    ASSERT_DB_OK(db.Read(got.data(), length, address + at));
    ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + static_cast<ptrdiff_t>(at)))
        << "round " << round << ", " << length << " bytes at " << at;
  }
  // A walk over the whole file fills the cache to its capacity and no further.
  std::vector<uint8_t> got(kChunk);
  for (size_t at = 0; at + kChunk <= size; at += kChunk) {
    ASSERT_DB_OK(db.Read(got.data(), kChunk, address + at));
    ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + static_cast<ptrdiff_t>(at)));
  }
  EXPECT_LE(db.ReadCacheBytes(), vqReadCache::kCapacity);
  EXPECT_GT(db.ReadCacheBytes(), vqReadCache::kCapacity * 9 / 10);
}

// A chunk missing from a file whose chunks can all be held comes with the other chunks of its
// group; from a file longer than the slots reach, or while the cache is full, only the chunks
// asked for are read (most others would be let go unused). A read across two missing chunks takes
// one read either way.
TEST(DatabaseReadCache, ReadsAheadOnlyWhileAllTheChunksCanBeHeld) {
  struct Case {
    const char* name;
    size_t blockSize;
    bool fillFirst;  // fill the cache with chunks that do not pack
    int readsForTheNextChunks;
  };
  const Case cases[] = {
      {"fits", 16 * kChunk, false, 0},
      {"beyond the slots", vqReadCache::kSlotCount * kChunk + 16 * kChunk, false, 3},
      {"full", vqReadCache::kCapacity + 64 * kChunk, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder dir;
    const std::string path = dir.File("ahead.vqd");
    vqDatabase db;
    ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
    const uint64_t address = db.Allocate(static_cast<uint32_t>(c.blockSize), kAllocFirstFit);
    ASSERT_NE(0u, address);
    std::vector<uint8_t> bytes(kChunk);
    if (c.fillFirst) {
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(1 + i % 255);
      for (size_t at = 0; at + kChunk <= c.blockSize; at += kChunk) {
        ASSERT_DB_OK(db.Write(bytes.data(), kChunk, address + at));
      }
      for (size_t at = 0; at + kChunk <= vqReadCache::kCapacity; at += kChunk) {
        ASSERT_DB_OK(db.Read(bytes.data(), kChunk, address + at));
      }
    } else {
      db.ForgetReads();
    }
    // A chunk far from the ones read so far.
    const uint64_t chunk = (address + c.blockSize - 14 * kChunk) / kChunk * kChunk;
    CountReads reads;
    ASSERT_DB_OK(db.Read(bytes.data(), 8, chunk));
    EXPECT_EQ(1, reads.Count());
    for (uint64_t next = 1; next <= 3; ++next) {
      ASSERT_DB_OK(db.Read(bytes.data(), 8, chunk + next * kChunk));
    }
    EXPECT_EQ(1 + c.readsForTheNextChunks, reads.Count());
    ASSERT_DB_OK(db.Read(bytes.data(), 8, chunk + 10 * kChunk - 4));
    EXPECT_EQ(2 + c.readsForTheNextChunks, reads.Count());
  }
}

// Each way of looking at the header again makes a rewrite in place by another object seen,
// although such a rewrite leaves the header exactly as it was.
TEST(DatabaseReadCache, ALookAtTheHeaderSeesAnotherWritersRewriteInPlace) {
  struct Look {
    const char* name;
    std::function<void(vqDatabase&)> run;
  };
  const Look looks[] = {
      {"RefreshHeader", [](vqDatabase& db) { EXPECT_GE(db.RefreshHeader(), 0); }},
      {"GetFreeSpace", [](vqDatabase& db) { EXPECT_NE(0u, db.GetFreeSpace()); }},
      {"ReadFileHeader", [](vqDatabase& db) { ASSERT_DB_OK(db.ReadFileHeader()); }},
      {"ReadCounters", [](vqDatabase& db) { ASSERT_DB_OK(db.ReadCounters()); }},
      {"FindNextBlock", [](vqDatabase& db) { EXPECT_NE(0u, db.FindNextBlock(0)); }},
  };
  ScratchFolder dir;
  const std::string path = dir.File("shared.vqd");
  vqDatabase writer;
  ASSERT_DB_OK(writer.Create(path.c_str(), 0, 'E'));
  const uint64_t address = writer.Allocate(16, kAllocFirstFit);
  ASSERT_NE(0u, address);
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    ASSERT_DB_OK(writer.Write("old bytes, 16 b.", 16, address));
    vqDatabase reader;
    ASSERT_DB_OK(reader.Open(path.c_str(), false));
    std::string got(16, '\0');
    ASSERT_DB_OK(reader.Read(got.data(), 16, address));
    ASSERT_EQ("old bytes, 16 b.", got);
    const std::vector<uint8_t> before = ReadBytes(path);
    ASSERT_DB_OK(writer.Write("new", 3, address + 4));
    const std::vector<uint8_t> after = ReadBytes(path);
    ASSERT_TRUE(std::equal(before.begin(), before.begin() + 86, after.begin()));  // same header
    look.run(reader);
    ASSERT_DB_OK(reader.Read(got.data(), 16, address));
    EXPECT_EQ("old newes, 16 b.", got);
    // The block header comes through the same cache.
    ASSERT_TRUE(writer.DeleteBlock(address, false));
    look.run(reader);
    BlockHeader header;
    ASSERT_DB_OK(reader.ReadBlockHeader(&header, address - reader.BlockHeaderSize()));
    EXPECT_EQ(uint32_t{kDbStatusDeleted}, header.kind.Get());
    ASSERT_EQ(address, writer.Allocate(16, kAllocFirstFit));
  }
}

// A write that reached the file only in part (the disk filled up half-way) leaves the file's
// bytes unknown to the object: the next read gives what the file holds, not what was cached.
int gWriteCalls = 0;
const PositionalIoCalls kThreeBytesThenFull = {
    [](int fd, void* buffer, size_t length, int64_t offset) -> int64_t {
      return PositionalIoRealCalls().pread(fd, buffer, length, offset);
    },
    [](int fd, const void* buffer, size_t length, int64_t offset) -> int64_t {
      if (++gWriteCalls > 1) {
        errno = ENOSPC;
        return -1;
      }
      return PositionalIoRealCalls().pwrite(fd, buffer, length < 3 ? length : 3, offset);
    }};

TEST(DatabaseReadCache, AWriteCutShortLeavesNothingStale) {
  ScratchFolder dir;
  const std::string path = dir.File("cut.vqd");
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
  const uint64_t address = db.Allocate(8, kAllocFirstFit);
  ASSERT_DB_OK(db.Write("abcdefgh", 8, address));
  std::string got(8, '\0');
  ASSERT_DB_OK(db.Read(got.data(), 8, address));
  gWriteCalls = 0;
  PositionalIoSetCalls(&kThreeBytesThenFull);
  const vqDatabaseError written = db.Write("12345678", 8, address);
  PositionalIoSetCalls(nullptr);
  EXPECT_DB(vqDatabaseError::kWriteFile, written);
  ASSERT_DB_OK(db.Read(got.data(), 8, address));
  EXPECT_EQ("123defgh", got);
}

}  // namespace
