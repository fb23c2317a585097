// vqDatabase allocation against a model, and damaged freed-block chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db_test_helper.h"
#include "support/database/database.h"

namespace {

struct LiveBlock {
  uint32_t size;
  uint8_t pattern;
};

// Reads the file as raw bytes and checks the heap against the model: the blocks tile the heap
// exactly, every live block is one the model knows with its pattern intact, the chain holds
// exactly the freed blocks, and the counters match what is on disk.
void CheckFile(const std::string& path, const std::map<uint64_t, LiveBlock>& live,
               size_t headerSize) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  const uint64_t freeSpace = Get64(bytes, 8);
  const uint64_t heapStart = Get64(bytes, 16);
  ASSERT_LE(freeSpace, bytes.size());
  std::set<uint64_t> freed;
  size_t liveSeen = 0;
  uint64_t blocks = 0;
  uint64_t deleted = 0;
  uint64_t removed = 0;
  for (uint64_t at = heapStart; at < freeSpace; ++blocks) {
    ASSERT_EQ(0xFEFEu, Get32(bytes, at)) << "no block header at " << at;
    const uint32_t length = Get32(bytes, at + 4);
    const uint32_t status = Get32(bytes, at + 8);
    ASSERT_GE(length, headerSize);
    ASSERT_LE(at + length, freeSpace);
    if (status == 'N') {
      auto it = live.find(at + headerSize);
      ASSERT_NE(it, live.end()) << "unknown live block at " << at;
      ASSERT_GE(length, it->second.size + headerSize);
      for (uint32_t i = 0; i < it->second.size; ++i) {
        ASSERT_EQ(it->second.pattern, bytes[at + headerSize + i]) << "block " << at;
      }
      ++liveSeen;
    } else {
      ASSERT_TRUE(status == 'D' || status == 'R') << status;
      freed.insert(at);
      (status == 'D' ? deleted : removed)++;
    }
    at += length;
  }
  EXPECT_EQ(live.size(), liveSeen);
  std::set<uint64_t> chain;
  for (uint64_t at = Get64(bytes, 0); at != 0; at = Get64(bytes, at + 12)) {
    ASSERT_TRUE(chain.insert(at).second) << "cycle at " << at;
    ASSERT_TRUE(freed.count(at)) << "chain reaches a block that is not freed: " << at;
  }
  EXPECT_EQ(freed, chain);
  if (bytes.size() >= 86 && (bytes[41] == 'E' || bytes[41] == 'D')) {
    EXPECT_EQ(blocks, Get64(bytes, 62));
    EXPECT_EQ(deleted, Get64(bytes, 70));
    EXPECT_EQ(removed, Get64(bytes, 78));
  }
}

class DatabaseModel : public ::testing::TestWithParam<char> {};

TEST_P(DatabaseModel, RandomAllocateDeleteRemoveKeepsEveryBlockIntact) {
  const char revision = GetParam();
  ScratchFolder dir;
  const std::string path = dir.File("model.vqd");
  std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()) +
                      static_cast<unsigned>(revision));
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 33, revision));
  const size_t headerSize = db.BlockHeaderSize();
  const size_t overhead = db.BlockOverhead();
  std::map<uint64_t, LiveBlock> live;
  // Sizes that make freed blocks fit exactly, split with room to spare, or fall just short of a
  // split (spare not above one block overhead).
  const uint32_t sizes[] = {0, 1, 8, 8 + static_cast<uint32_t>(overhead), 30, 31, 60, 100};
  uint8_t nextPattern = 1;
  bool reused = false;
  bool split = false;
  for (int step = 0; step < 600; ++step) {
    const int action = static_cast<int>(random() % 10);
    if (action < 5 || live.empty()) {
      const uint32_t size = sizes[random() % std::size(sizes)];
      const int strategy = static_cast<int>(random() % 3);
      const uint64_t freeBefore = db.FreeSpaceAddress();
      const uint64_t allocatedBefore = db.AllocatedCount();
      const uint64_t data = db.Allocate(size, strategy);
      ASSERT_NE(0u, data) << vqDatabaseErrorText(db.LastError());
      ASSERT_EQ(0u, live.count(data)) << "handed out twice";
      if (db.FreeSpaceAddress() == freeBefore) reused = true;
      if (db.FreeSpaceAddress() == freeBefore && db.AllocatedCount() > allocatedBefore) {
        split = true;
      }
      std::vector<uint8_t> fill(size, nextPattern);
      ASSERT_DB_OK(db.Write(fill.data(), size, data));
      live[data] = {size, nextPattern};
      nextPattern = static_cast<uint8_t>(nextPattern % 250 + 1);
    } else {
      auto it = live.begin();
      std::advance(it, random() % live.size());
      ASSERT_TRUE(db.DeleteBlock(it->first, action % 2 == 0));
      EXPECT_FALSE(db.DeleteBlock(it->first, false));  // a second delete finds no live block
      EXPECT_DB(vqDatabaseError::kDeletedBlock, db.LastError());
      live.erase(it);
    }
    if (step % 7 == 0) CheckFile(path, live, headerSize);
    if (step % 50 == 0) {
      ASSERT_DB_OK(db.Close());
      CheckFile(path, live, headerSize);
      ASSERT_DB_OK(db.Open(path.c_str(), true));
    }
    if (HasFatalFailure()) return;
  }
  ASSERT_DB_OK(db.Close());
  CheckFile(path, live, headerSize);
  EXPECT_TRUE(reused);
  EXPECT_TRUE(split);
}

INSTANTIATE_TEST_SUITE_P(Revisions, DatabaseModel, ::testing::Values('E', 'A', 'D', 0));

TEST(DatabaseAlloc, FirstFitExactSplitAndSkip) {
  ScratchFolder dir;
  const std::string path = dir.File("fit.vqd");
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
  const uint64_t a = db.Allocate(40, kAllocAppend);  // 60-byte block
  const uint64_t b = db.Allocate(10, kAllocAppend);  // 30-byte block
  ASSERT_NE(0u, db.Allocate(1, kAllocAppend));      // keeps b off the end
  ASSERT_TRUE(db.DeleteBlock(a, false));
  ASSERT_TRUE(db.DeleteBlock(b, false));  // chain: b (30) -> a (60)
  // Best fit takes only an exact size: 50-byte block fits neither, so it appends.
  const uint64_t end = db.FreeSpaceAddress();
  EXPECT_EQ(end + 20, db.Allocate(30, kAllocBestFit));
  // First fit, 19 data bytes = 39-byte block: b is too small, a's spare (21) exceeds 20: split.
  EXPECT_EQ(a, db.Allocate(19, kAllocFirstFit));
  EXPECT_EQ(b - 20, db.ChainHead());
  EXPECT_EQ(a - 20 + 39, Get64(ReadBytes(path), b - 20 + 12));  // b now links the remainder
  // The remainder (21 bytes) is on the chain as 'R'; a 1-byte request (21) takes it exactly.
  EXPECT_EQ(a - 20 + 39 + 20, db.Allocate(1, kAllocFirstFit));
  // A 9-byte request (29) against b (30): the spare of 1 is too little to split, so b is skipped.
  const uint64_t end2 = db.FreeSpaceAddress();
  EXPECT_EQ(end2 + 20, db.Allocate(9, kAllocFirstFit));
  EXPECT_EQ(b, db.Allocate(10, kAllocFirstFit));  // exact
  EXPECT_EQ(0u, db.ChainHead());
}

// A file with four 10-byte blocks, all freed (chain: d -> c -> b -> a), and their addresses.
struct ChainFile {
  std::vector<uint64_t> blocks;  // block addresses a, b, c, d
  uint64_t freeSpace;
};

ChainFile MakeChain(const std::string& path) {
  ChainFile out;
  vqDatabase db;
  EXPECT_EQ(vqDatabaseError::kNoError, db.Create(path.c_str(), 0, 'E'));
  std::vector<uint64_t> data;
  for (int i = 0; i < 4; ++i) data.push_back(db.Allocate(10, kAllocAppend));
  EXPECT_NE(0u, db.Allocate(50, kAllocAppend));  // a live block after them
  for (uint64_t d : data) {
    EXPECT_TRUE(db.DeleteBlock(d, false));
    out.blocks.push_back(d - 20);
  }
  out.freeSpace = db.FreeSpaceAddress();
  EXPECT_EQ(vqDatabaseError::kNoError, db.Close());
  return out;
}

struct ChainDamage {
  const char* name;
  void (*apply)(const std::string& path, const ChainFile& f);
};

const ChainDamage kChainDamage[] = {
    {"self link", [](const std::string& p, const ChainFile& f) { Poke64(p, f.blocks[2] + 12, f.blocks[2]); }},
    {"two-block cycle",
     [](const std::string& p, const ChainFile& f) { Poke64(p, f.blocks[2] + 12, f.blocks[3]); }},
    {"link beyond the free space",
     [](const std::string& p, const ChainFile& f) { Poke64(p, f.blocks[3] + 12, f.freeSpace + 4); }},
    {"link into the header",
     [](const std::string& p, const ChainFile& f) { Poke64(p, f.blocks[3] + 12, 8); }},
    {"link into the middle of a block",
     [](const std::string& p, const ChainFile& f) { Poke64(p, f.blocks[3] + 12, f.blocks[1] + 7); }},
    {"live block on the chain",
     [](const std::string& p, const ChainFile& f) { Poke32(p, f.blocks[2] + 8, 'N'); }},
    {"huge length",
     [](const std::string& p, const ChainFile& f) { Poke32(p, f.blocks[2] + 4, 0xFFFFFFF0u); }},
    {"length below one block header",
     [](const std::string& p, const ChainFile& f) { Poke32(p, f.blocks[3] + 4, 3); }},
    {"length reaching over the next blocks",
     [](const std::string& p, const ChainFile& f) { Poke32(p, f.blocks[2] + 4, 85); }},
    {"bad check word",
     [](const std::string& p, const ChainFile& f) { Poke32(p, f.blocks[2], 0xFEFF); }},
};

TEST(DatabaseAlloc, DamagedChainIsAbandonedAndAllocationAppends) {
  ScratchFolder dir;
  const std::string path = dir.File("chain.vqd");
  for (const ChainDamage& c : kChainDamage) {
    SCOPED_TRACE(c.name);
    const ChainFile f = MakeChain(path);
    c.apply(path, f);
    vqDatabase db;
    ASSERT_DB_OK(db.Open(path.c_str(), true));
    std::set<uint64_t> handed;
    // Requests too big for any freed block walk the whole chain; none may loop or reuse.
    for (int i = 0; i < 3; ++i) {
      const uint64_t data = db.Allocate(40, kAllocFirstFit);
      ASSERT_NE(0u, data);
      EXPECT_GE(data, f.freeSpace);
      EXPECT_TRUE(handed.insert(data).second);
    }
    EXPECT_EQ(kDbChainAbandoned, db.ChainHead());
    ASSERT_DB_OK(db.Close());
    EXPECT_EQ(kDbChainAbandoned, Get64(ReadBytes(path), 0));
    // Freed blocks keep their status but are no longer reused.
    ASSERT_DB_OK(db.Open(path.c_str(), true));
    const uint64_t end = db.FreeSpaceAddress();
    EXPECT_EQ(end + 20, db.Allocate(10, kAllocFirstFit));
    EXPECT_TRUE(db.DeleteBlock(end + 20, false));
    EXPECT_EQ(kDbChainAbandoned, db.ChainHead());
  }
}

// A freed block whose link points into its own data, where bytes that read as a freed header
// were left: reusing the block and then following the link would hand out part of it again.
TEST(DatabaseAlloc, LinkIntoTheBlockItselfIsNeverFollowed) {
  ScratchFolder dir;
  const std::string path = dir.File("inner.vqd");
  uint64_t block;
  uint64_t end;
  {
    vqDatabase db;
    ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
    block = db.Allocate(60, kAllocAppend) - 20;  // an 80-byte block
    ASSERT_NE(0u, db.Allocate(1, kAllocAppend));  // keeps it off the end
    ASSERT_TRUE(db.DeleteBlock(block + 20, false));
    end = db.FreeSpaceAddress();
    ASSERT_DB_OK(db.Close());
  }
  std::vector<uint8_t> bytes = ReadBytes(path);
  const uint64_t inner = block + 30;  // a 50-byte "block" ending where the next block starts
  Put32(&bytes, inner, 0xFEFE);
  Put32(&bytes, inner + 4, 50);
  Put32(&bytes, inner + 8, 'D');
  Put64(&bytes, inner + 12, 0);
  Put64(&bytes, block + 12, inner);
  WriteBytes(path, bytes);

  vqDatabase db;
  ASSERT_DB_OK(db.Open(path.c_str(), true));
  const uint64_t first = db.Allocate(60, kAllocFirstFit);
  const uint64_t second = db.Allocate(30, kAllocFirstFit);
  ASSERT_NE(0u, first);
  ASSERT_NE(0u, second);
  // Neither may lie inside the other's block.
  EXPECT_TRUE(second >= first + 60 || second + 30 <= first - 20) << first << " " << second;
  EXPECT_GE(second, end);
  EXPECT_EQ(kDbChainAbandoned, db.ChainHead());
}

TEST(DatabaseAlloc, IntactChainIsReusedLastFreedFirst) {
  ScratchFolder dir;
  const std::string path = dir.File("lifo.vqd");
  const ChainFile f = MakeChain(path);
  vqDatabase db;
  ASSERT_DB_OK(db.Open(path.c_str(), true));
  for (int i = 3; i >= 0; --i) EXPECT_EQ(f.blocks[i] + 20, db.Allocate(10, kAllocFirstFit));
  EXPECT_EQ(0u, db.ChainHead());
  EXPECT_EQ(f.freeSpace, db.FreeSpaceAddress());
}

TEST(DatabaseAlloc, DeleteRefusesAddressesThatAreNotLiveBlocks) {
  ScratchFolder dir;
  const std::string path = dir.File("delete.vqd");
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
  const uint64_t a = db.Allocate(10, kAllocFirstFit);
  EXPECT_FALSE(db.DeleteBlock(0, false));
  EXPECT_DB(vqDatabaseError::kBadObjectAddress, db.LastError());
  EXPECT_FALSE(db.DeleteBlock(db.FreeSpaceAddress() + 100, false));
  EXPECT_DB(vqDatabaseError::kBadObjectAddress, db.LastError());
  EXPECT_FALSE(db.DeleteBlock(a + 3, false));
  EXPECT_DB(vqDatabaseError::kSynchronization, db.LastError());
  EXPECT_TRUE(db.RemoveBlock(a));
  EXPECT_EQ(1u, db.RemovedCount());
  EXPECT_FALSE(db.DeleteBlock(a, false));
  EXPECT_DB(vqDatabaseError::kDeletedBlock, db.LastError());
}

}  // namespace

namespace {

// A stop after any write of an allocation or a free (every later write lost) leaves blocks that
// still tile the heap, so that a walk over the blocks (as an index rebuild does) reaches every
// live block, and a chain that only holds freed blocks.
struct StopStep {
  const char* name;
  bool allocate;
  uint32_t size;      // data bytes to allocate
  uint64_t freeData;  // data address to free (from the base file's blocks below)
};

TEST(DatabaseAlloc, AStopAfterAnyWriteKeepsTheBlocksTiled) {
  ScratchFolder dir;
  const std::string path = dir.File("stop.vqd");
  // Base: live blocks of 100, 30 and 60 bytes; the first one freed.
  std::map<uint64_t, LiveBlock> live;
  uint64_t addresses[3];
  {
    vqDatabase db;
    ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
    const uint32_t sizes[3] = {100, 30, 60};
    for (int i = 0; i < 3; ++i) {
      addresses[i] = db.Allocate(sizes[i], kAllocFirstFit);
      ASSERT_NE(0u, addresses[i]);
      const std::vector<uint8_t> fill(sizes[i], static_cast<uint8_t>(0xA0 + i));
      ASSERT_DB_OK(db.Write(fill.data(), fill.size(), addresses[i]));
      live[addresses[i]] = {sizes[i], static_cast<uint8_t>(0xA0 + i)};
    }
    ASSERT_TRUE(db.DeleteBlock(addresses[0], false));
    live.erase(addresses[0]);
    ASSERT_DB_OK(db.Close());
  }
  const std::vector<uint8_t> base = ReadBytes(path);
  const StopStep steps[] = {
      {"reuse splitting a freed block", true, 40, 0},
      {"reuse of a freed block of the same size", true, 100, 0},
      {"append", true, 200, 0},
      {"free", false, 0, addresses[2]},
  };
  for (const StopStep& step : steps) {
    for (int allowed = 0; allowed < 12; ++allowed) {
      SCOPED_TRACE(std::string(step.name) + ", writes kept: " + std::to_string(allowed));
      WriteBytes(path, base);
      {
        vqDatabase db;
        ASSERT_DB_OK(db.Open(path.c_str(), true));
        FailWritesAfter stop(allowed);
        // Whether the change and the close succeed depends on the stop; the file is checked below.
        if (step.allocate) {
          (void)db.Allocate(step.size, kAllocFirstFit);
        } else {
          (void)db.DeleteBlock(step.freeData, false);
        }
        (void)db.Close();
      }
      vqDatabase db;
      ASSERT_DB_OK(db.Open(path.c_str(), false));
      const std::vector<uint8_t> bytes = ReadBytes(path);
      std::set<uint64_t> freed;
      std::set<uint64_t> liveSeen;
      uint64_t at = db.HeapStart();
      while (at < db.FreeSpaceAddress()) {
        if (Get32(bytes, at) != kDbCheckWord) {
          // Only an append cut short leaves bytes without a header: zeros up to the end.
          for (uint64_t i = at; i < db.FreeSpaceAddress(); ++i) ASSERT_EQ(0, bytes[i]) << i;
          break;
        }
        const uint32_t length = Get32(bytes, at + 4);
        ASSERT_GE(length, db.BlockOverhead());
        ASSERT_LE(at + length, db.FreeSpaceAddress()) << "a block overlaps the next at " << at;
        const uint32_t status = Get32(bytes, at + 8);
        if (status == kDbStatusLive) liveSeen.insert(at + db.BlockHeaderSize());
        if (status != kDbStatusLive) freed.insert(at);
        at += length;
      }
      for (const auto& [address, block] : live) {
        if (!step.allocate && address == step.freeData) continue;  // the one being freed
        ASSERT_EQ(1u, liveSeen.count(address)) << "live block lost: " << address;
        for (uint32_t i = 0; i < block.size; ++i) ASSERT_EQ(block.pattern, bytes[address + i]);
      }
      std::set<uint64_t> chain;
      for (uint64_t link = db.ChainHead(); link != 0 && link != kDbChainAbandoned;
           link = Get64(bytes, link + 12)) {
        ASSERT_TRUE(chain.insert(link).second) << "cycle at " << link;
        ASSERT_EQ(1u, freed.count(link)) << "the chain reaches a block that is not freed";
      }
    }
  }
}

}  // namespace
