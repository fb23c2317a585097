// vqBtree on damaged files, copies taken mid-run, several trees in one file, two readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "btree_test_helper.h"
#include "db_test_helper.h"
#include "support/database/btree.h"

namespace {

constexpr uint64_t kTree0 = 86;  // header address of tree 0 in a revision-E file

// An order-11 index of height 3; returns the root's address and a second-level page's.
struct IndexFile {
  uint64_t root;
  uint64_t inner;  // the root's leftmost child (an inner page)
  uint64_t leaf;   // that page's leftmost child
};

IndexFile MakeIndex(const std::string& path) {
  TestKey key;
  TestKey work;
  vqBtree tree(key, 11);
  EXPECT_EQ(vqDatabaseError::kNoError, tree.Create(path.c_str(), 1, 'E'));
  for (int i = 0; i < 150; ++i) {
    key.Set("k" + std::to_string(1000 + i));
    EXPECT_EQ(1, tree.Insert(&key, &work, false));
  }
  EXPECT_EQ(3, tree.Height());
  IndexFile out;
  out.root = tree.Root();
  std::vector<uint8_t> page(12);
  EXPECT_EQ(vqDatabaseError::kNoError, tree.File()->Read(page.data(), 12, out.root));
  out.inner = Get64(page, 4);
  EXPECT_EQ(vqDatabaseError::kNoError, tree.File()->Read(page.data(), 12, out.inner));
  out.leaf = Get64(page, 4);
  EXPECT_EQ(vqDatabaseError::kNoError, tree.Close());
  return out;
}

struct IndexDamage {
  const char* name;
  void (*apply)(const std::string& path, const IndexFile& f);
};

const IndexDamage kIndexDamage[] = {
    {"slot size 100", [](const std::string& p, const IndexFile&) { Poke32(p, kTree0 + 4, 100); }},
    {"order 0", [](const std::string& p, const IndexFile&) { Poke32(p, kTree0, 0); }},
    {"order 2", [](const std::string& p, const IndexFile&) { Poke32(p, kTree0, 2); }},
    {"order 10^9", [](const std::string& p, const IndexFile&) { Poke32(p, kTree0, 1000000000); }},
    {"height 0", [](const std::string& p, const IndexFile&) { Poke32(p, kTree0 + 16, 0); }},
    {"height 1 over a deeper tree",
     [](const std::string& p, const IndexFile&) { Poke32(p, kTree0 + 16, 1); }},
    {"height 70", [](const std::string& p, const IndexFile&) { Poke32(p, kTree0 + 16, 70); }},
    {"root beyond the file",
     [](const std::string& p, const IndexFile&) { Poke64(p, kTree0 + 20, 1u << 30); }},
    {"root inside the header", [](const std::string& p, const IndexFile&) { Poke64(p, kTree0 + 20, 40); }},
    {"tree count 2 in a one-tree file",
     [](const std::string& p, const IndexFile&) { Poke32(p, kTree0 + 28, 2); }},
    {"root page count -1",
     [](const std::string& p, const IndexFile& f) { Poke32(p, f.root, 0xFFFFFFFFu); }},
    {"root page count 11", [](const std::string& p, const IndexFile& f) { Poke32(p, f.root, 11); }},
    {"leaf page count 11", [](const std::string& p, const IndexFile& f) { Poke32(p, f.leaf, 11); }},
    {"child equal to its ancestor",
     [](const std::string& p, const IndexFile& f) { Poke64(p, f.inner + 4, f.root); }},
    {"child equal to itself",
     [](const std::string& p, const IndexFile& f) { Poke64(p, f.inner + 4, f.inner); }},
    {"root on a freed block",
     [](const std::string& p, const IndexFile& f) { Poke32(p, f.root - 20 + 8, 'D'); }},
    {"child into the middle of a page",
     [](const std::string& p, const IndexFile& f) { Poke64(p, f.inner + 4, f.leaf + 8); }},
};

TEST(BtreeDamage, DamagedIndexEndsPromptlyWithAnError) {
  ScratchFolder dir;
  const std::string path = dir.File("damaged.ihx");
  for (const IndexDamage& c : kIndexDamage) {
    SCOPED_TRACE(c.name);
    const IndexFile f = MakeIndex(path);
    c.apply(path, f);
    TestKey key;
    TestKey work;
    vqBtree tree(key, 11);
    const vqDatabaseError opened = tree.Open(path.c_str(), true);
    if (opened != vqDatabaseError::kNoError) {
      EXPECT_DB(vqDatabaseError::kBadIndexFile, opened);
      EXPECT_EQ(nullptr, tree.File());
      continue;
    }
    // Every operation that reaches the damage fails; none loops or reads past a page.
    int failures = 0;
    key.Set("k1000");
    failures += tree.Find(&key, &work, false) == 0;
    key.Set("k0999");
    failures += tree.Insert(&key, &work, false) == 0;
    key.Set("k1001");
    failures += tree.Delete(&key, &work, false) == 0;
    int walked = 0;
    for (int more = tree.First(&key, false); more && walked < 1000;
         more = tree.Next(&key, &work, false)) {
      ++walked;
    }
    EXPECT_LT(walked, 150);
    EXPECT_GE(failures, 1);
    EXPECT_NE(vqDatabaseError::kNoError, tree.LastError());
  }
}

// An index refused at open is closed without a byte written to it, even when opened for writing
// and even when loading its file header changed something in memory (a chain head outside the
// heap is abandoned there).
TEST(BtreeDamage, RefusedIndexIsLeftAsItWas) {
  ScratchFolder dir;
  const std::string path = dir.File("refused.ihx");
  const IndexDamage cases[] = {kIndexDamage[1], kIndexDamage[11], kIndexDamage[15]};
  for (const IndexDamage& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexFile f = MakeIndex(path);
    c.apply(path, f);
    Poke64(path, 0, 3);  // chain head inside the file header
    const std::vector<uint8_t> before = ReadBytes(path);
    TestKey key;
    vqBtree tree(key, 11);
    EXPECT_DB(vqDatabaseError::kBadIndexFile, tree.Open(path.c_str(), true));
    EXPECT_EQ(nullptr, tree.File());
    EXPECT_EQ(before, ReadBytes(path));
  }
}

TEST(BtreeDamage, CopiesTakenWithoutClosingMatchTheModel) {
  ScratchFolder dir;
  const std::string path = dir.File("live.ihx");
  const std::string copy = dir.File("copy.ihx");
  std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()));
  TestKey key;
  TestKey work;
  vqBtree tree(key, 5);
  ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
  std::map<std::string, int, CaseInsensitiveLess> model;
  for (int step = 0; step < 300; ++step) {
    const std::string name = "n" + std::to_string(random() % 80);
    key.Set(name);
    if (random() % 3 != 0) {
      if (tree.Insert(&key, &work, false)) model[name] = 1;
    } else {
      if (tree.Delete(&key, &work, false)) model.erase(name);
    }
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    vqBtree reader(key, 5);
    ASSERT_DB_OK(reader.Open(copy.c_str(), false));
    const TreeShape shape = CheckTree(&reader);
    ASSERT_FALSE(HasFailure()) << "step " << step;
    ASSERT_EQ(model.size(), shape.names.size()) << "step " << step;
    // The copy holds exactly the model's keys, not merely as many.
    auto expected = model.begin();
    for (const std::string& stored : shape.names) {
      ASSERT_EQ(expected->first, stored) << "step " << step;
      ++expected;
    }
  }
}

TEST(BtreeDamage, TreesOfOneFileAreIndependent) {
  ScratchFolder dir;
  const std::string path = dir.File("many.ihx");
  TestKey key;
  TestKey work;
  vqBtree tree(key, 11);
  ASSERT_DB_OK(tree.Create(path.c_str(), 255, 'E'));
  EXPECT_EQ(86u + 8160u, tree.File()->HeapStart());
  EXPECT_EQ(kTree0, tree.HeaderAddress());
  EXPECT_EQ(255, tree.TreeCount());
  const uint64_t root0 = tree.Root();
  const std::vector<uint8_t> before = ReadBytes(path);
  const std::vector<uint8_t> header0(before.begin() + kTree0, before.begin() + kTree0 + 32);
  const std::vector<uint8_t> page0(before.begin() + root0 - 20, before.begin() + root0 + 12 + 10 * 32);

  ASSERT_DB_OK(tree.SetHeaderAddress(kTree0 + 3 * 32, true));
  EXPECT_NE(root0, tree.Root());
  for (int i = 0; i < 100; ++i) {
    key.Set("t3-" + std::to_string(i));
    ASSERT_EQ(1, tree.Insert(&key, &work, false));
  }
  for (int i = 0; i < 60; ++i) {
    key.Set("t3-" + std::to_string(i));
    ASSERT_EQ(1, tree.Delete(&key, &work, false));
  }
  EXPECT_EQ(40u, CheckTree(&tree).names.size());
  // A header address that is not a tree slot is refused; the object stays on tree 3.
  EXPECT_DB(vqDatabaseError::kBadIndexFile, tree.SetHeaderAddress(kTree0 + 255 * 32, false));
  EXPECT_DB(vqDatabaseError::kBadIndexFile, tree.SetHeaderAddress(10, false));
  EXPECT_EQ(40, tree.KeyCount());
  ASSERT_DB_OK(tree.Close());

  const std::vector<uint8_t> after = ReadBytes(path);
  EXPECT_EQ(header0, std::vector<uint8_t>(after.begin() + kTree0, after.begin() + kTree0 + 32));
  EXPECT_EQ(page0, std::vector<uint8_t>(after.begin() + root0 - 20,
                                        after.begin() + root0 + 12 + 10 * 32));
  ASSERT_DB_OK(tree.Open(path.c_str(), true));
  EXPECT_EQ(kTree0, tree.HeaderAddress());
  EXPECT_EQ(0, tree.KeyCount());
  ASSERT_DB_OK(tree.SetHeaderAddress(kTree0 + 3 * 32, false));
  EXPECT_EQ(40u, CheckTree(&tree).names.size());
}

TEST(BtreeDamage, ReloadSeesAnotherWriter) {
  ScratchFolder dir;
  const std::string path = dir.File("shared.ihx");
  TestKey key;
  TestKey work;
  vqBtree writer(key, 5);
  ASSERT_DB_OK(writer.Create(path.c_str(), 1, 'E'));
  vqBtree reader(key, 5);
  ASSERT_DB_OK(reader.Open(path.c_str(), false));
  for (int i = 0; i < 30; ++i) {
    key.Set("w" + std::to_string(100 + i));
    ASSERT_EQ(1, writer.Insert(&key, &work, false));
  }
  EXPECT_EQ(6, reader.RefreshHeader(kTree0, false));  // root moved (last differing field)
  key.Set("w129");
  EXPECT_EQ(1, reader.Find(&key, &work, true));
  EXPECT_EQ(30, reader.KeyCount());
  EXPECT_EQ(0, reader.RefreshHeader(kTree0, false));
}

// Keys and links damaged while the index is open (as another writer cut short could leave them):
// every walk ends, and each key it returns orders after the one before.
struct WalkDamage {
  const char* name;
  size_t offset;        // from the root page's data address
  uint64_t (*value)(const std::vector<uint8_t>& file, uint64_t root);
  size_t bytes;         // 8 (a link) or 16 (a key's name)
};

uint64_t NameBytes(const char* name) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(name[i]);
  return value;
}

// Order 11, keys k010 .. k120: a root holding k060 over the leaves k010-k050 and k070-k120.
const WalkDamage kWalkDamage[] = {
    {"the parent's key is also the first key of its right leaf", 12 + 8,
     [](const std::vector<uint8_t>&, uint64_t) { return NameBytes("k070\0\0\0\0"); }, 8},
    {"the right child is the left leaf again", 12,
     [](const std::vector<uint8_t>& f, uint64_t root) { return Get64(f, root + 4); }, 8},
    {"the right child is the root", 12,
     [](const std::vector<uint8_t>&, uint64_t root) { return root; }, 8},
};

TEST(BtreeDamage, WalksOverDamageEndAndNeverRepeatAKey) {
  ScratchFolder dir;
  const std::string path = dir.File("walk.ihx");
  for (const WalkDamage& c : kWalkDamage) {
    SCOPED_TRACE(c.name);
    TestKey key;
    TestKey work;
    vqBtree tree(key, 11);
    ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
    for (int i = 1; i <= 12; ++i) {
      key.Set("k" + std::to_string(i * 10 + 1000).substr(1));
      ASSERT_EQ(1, tree.Insert(&key, &work, false));
    }
    ASSERT_EQ(2, tree.Height());
    const uint64_t root = tree.Root();
    Poke64(path, root + c.offset, c.value(ReadBytes(path), root));
    std::vector<std::string> walked;
    for (int more = tree.First(&key, false); more; more = tree.Next(&key, &work, false)) {
      if (!walked.empty()) {
        ASSERT_TRUE(CaseInsensitiveLess()(walked.back(), key.Name())) << key.Name() << " again";
      }
      walked.push_back(key.Name());
      ASSERT_LE(walked.size(), 12u);
    }
    EXPECT_TRUE(tree.LastError() == vqDatabaseError::kNoError ||
                tree.LastError() == vqDatabaseError::kBadIndexFile)
        << vqDatabaseErrorText(tree.LastError());
    EXPECT_GE(walked.size(), 5u);  // the left leaf at least
  }
}

// A leaf whose keys are out of order (two neighbours swapped in the file): every walk over it,
// the first from the file and the next ones from the pages held, passes the key that is out of
// order by and returns the same keys.
TEST(BtreeDamage, WalksAgainOverALeafOutOfOrderPassTheSameKeyBy) {
  ScratchFolder dir;
  const std::string path = dir.File("swapped.ihx");
  uint64_t root = 0;
  {
    TestKey key;
    TestKey work;
    vqBtree tree(key, 11);
    ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
    for (int i = 1; i <= 12; ++i) {
      key.Set("k" + std::to_string(i * 10 + 1000).substr(1));
      ASSERT_EQ(1, tree.Insert(&key, &work, false));
    }
    ASSERT_EQ(2, tree.Height());
    root = tree.Root();
    ASSERT_DB_OK(tree.Close());
  }
  // Order 11, keys k010 .. k120: the right leaf holds k070 .. k120; its slots 1 and 2 swap.
  std::vector<uint8_t> file = ReadBytes(path);
  const uint64_t leaf = Get64(file, root + 12);
  constexpr size_t kSlot = 8 + TestKey::kSize;
  const size_t first = leaf + 12 + kSlot + 8;
  std::swap_ranges(file.begin() + first, file.begin() + first + TestKey::kSize,
                   file.begin() + first + kSlot);
  WriteBytes(path, file);
  TestKey key;
  TestKey work;
  vqBtree tree(key, 11);
  ASSERT_DB_OK(tree.Open(path.c_str(), false));
  const std::vector<std::string> expected = {"k010", "k020", "k030", "k040", "k050", "k060",
                                             "k070", "k090", "k100", "k110", "k120"};
  for (int walk = 0; walk < 3; ++walk) {
    SCOPED_TRACE(walk);
    std::vector<std::string> walked;
    for (int more = tree.First(&key, false); more; more = tree.Next(&key, &work, false)) {
      walked.push_back(key.Name());
      ASSERT_LE(walked.size(), 12u);
    }
    EXPECT_EQ(expected, walked);
  }
}

}  // namespace
