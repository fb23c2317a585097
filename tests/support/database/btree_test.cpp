// vqBtree: behaviour against a std::map model, page splits, and the small contracts.
#include "support/database/btree.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "btree_test_helper.h"
#include "db_test_helper.h"

namespace {

using Model = std::map<std::string, uint64_t, CaseInsensitiveLess>;

// Names with case variants and bytes at or above 0x80, so that folding matters.
std::string RandomName(std::mt19937& random) {
  static const char* const kStems[] = {"alice", "Bob", "carol", "\xC3\xA9mile", "zed", "\xFF"};
  std::string name = kStems[random() % std::size(kStems)];
  name += std::to_string(random() % 60);
  for (char& c : name) {
    if (random() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

std::vector<std::string> WalkNames(vqBtree* tree) {
  std::vector<std::string> names;
  TestKey key;
  TestKey work;
  for (int more = tree->First(&key, false); more; more = tree->Next(&key, &work, false)) {
    names.push_back(key.Name());
    if (names.size() > 100000) break;
  }
  return names;
}

class BtreeModel : public ::testing::TestWithParam<int> {};

TEST_P(BtreeModel, RandomOperationsMatchAMapAndKeepTheTreeSound) {
  const int order = GetParam();
  ScratchFolder dir;
  const std::string path = dir.File("model.ihx");
  std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()) +
                      static_cast<unsigned>(order));
  TestKey prototype;
  vqBtree tree(prototype, order);
  ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
  Model model;
  TestKey key;
  TestKey work;
  int tallest = 0;
  for (int step = 0; step < 1500; ++step) {
    const std::string name = RandomName(random);
    const uint64_t payload = static_cast<uint64_t>(step);
    const bool present = model.count(name) != 0;
    const int action = static_cast<int>(random() % 8);
    if (action < 4 || model.size() < 5) {
      key.Set(name, payload);
      EXPECT_EQ(present ? 0 : 1, tree.Insert(&key, &work, false)) << name;
      if (present) {
        EXPECT_DB(vqDatabaseError::kDuplicateEntry, tree.LastError());
      } else {
        model[name] = payload;
      }
    } else if (action < 7) {
      key.Set(name);
      EXPECT_EQ(present ? 1 : 0, tree.Delete(&key, &work, false)) << name;
      if (present) {
        model.erase(name);
      } else {
        EXPECT_DB(vqDatabaseError::kEntryNotFound, tree.LastError());
      }
    } else {
      key.Set(name);
      EXPECT_EQ(present ? 1 : 0, tree.Find(&key, &work, false)) << name;
      if (present) {
        EXPECT_EQ(model[name], key.Payload());
      }
    }
    const TreeShape shape = CheckTree(&tree);
    ASSERT_FALSE(HasFailure()) << "after step " << step;
    ASSERT_EQ(model.size(), shape.names.size());
    tallest = std::max(tallest, tree.Height());
    if (step % 100 == 0) {
      std::vector<std::string> expected;
      for (const auto& entry : model) expected.push_back(entry.first);
      // Stored spelling is the first one inserted; compare folded.
      std::vector<std::string> walked = WalkNames(&tree);
      ASSERT_EQ(expected.size(), walked.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FALSE(CaseInsensitiveLess()(expected[i], walked[i]) ||
                     CaseInsensitiveLess()(walked[i], expected[i]));
      }
    }
    if (step % 250 == 0) {
      ASSERT_DB_OK(tree.Close());
      ASSERT_DB_OK(tree.Open(path.c_str(), true));
    }
  }
  EXPECT_GE(tallest, 3);  // deep enough that rebalancing climbs
  // Deleting everything leaves one empty root and every other page block freed.
  while (!model.empty()) {
    key.Set(model.begin()->first);
    ASSERT_EQ(1, tree.Delete(&key, &work, false));
    model.erase(model.begin());
  }
  CheckTree(&tree);
  EXPECT_EQ(1, tree.Height());
  EXPECT_EQ(1, tree.PageCount());
  EXPECT_EQ(0, tree.KeyCount());
  EXPECT_EQ(std::set<uint64_t>{tree.Root()}, LiveDataAddresses(tree.File()));
  EXPECT_EQ(0, tree.First(&key, false));
  EXPECT_DB(vqDatabaseError::kNoError, tree.LastError());
}

INSTANTIATE_TEST_SUITE_P(Orders, BtreeModel, ::testing::Values(5, 6, 11));

TEST(Btree, NewTreeAndSmallContracts) {
  ScratchFolder dir;
  const std::string path = dir.File("small.ihx");
  TestKey key;
  TestKey work;
  vqBtree tree(key, 11);
  EXPECT_EQ(0, tree.Find(&key, &work, false));
  EXPECT_DB(vqDatabaseError::kNullPointer, tree.LastError());
  ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
  EXPECT_EQ(1, tree.Height());
  EXPECT_EQ(1, tree.PageCount());
  EXPECT_EQ(0, tree.KeyCount());
  EXPECT_EQ(0, tree.First(&key, false));
  EXPECT_DB(vqDatabaseError::kNoError, tree.LastError());
  key.Set("x");
  EXPECT_EQ(0, tree.Find(&key, &work, false));
  EXPECT_DB(vqDatabaseError::kEntryNotFound, tree.LastError());

  // Eleven ascending keys split the root: height 2, three pages, 5 keys each side.
  for (int i = 0; i < 11; ++i) {
    key.Set("k" + std::to_string(10 + i), static_cast<uint64_t>(i));
    ASSERT_EQ(1, tree.Insert(&key, &work, false));
  }
  TreeShape shape = CheckTree(&tree);
  EXPECT_EQ(2, tree.Height());
  EXPECT_EQ(3, tree.PageCount());
  EXPECT_EQ((std::vector<int>{5, 5}), shape.rootChildCounts);

  // A duplicate (any case) is refused and changes nothing.
  const std::vector<uint8_t> before = ReadBytes(path);
  key.Set("K15", 99);
  EXPECT_EQ(0, tree.Insert(&key, &work, true));
  EXPECT_DB(vqDatabaseError::kDuplicateEntry, tree.LastError());
  EXPECT_EQ(before, ReadBytes(path));

  key.Set("K13");
  ASSERT_EQ(1, tree.Find(&key, &work, false));
  EXPECT_EQ(3u, key.Payload());
  EXPECT_EQ("k13", key.Name());
  key.Set("k20");
  EXPECT_EQ(0, tree.Next(&key, &work, false));  // the last key: the end, not an error
  EXPECT_DB(vqDatabaseError::kNoError, tree.LastError());
  key.Set("k155");
  EXPECT_EQ(0, tree.Next(&key, &work, false));
  EXPECT_DB(vqDatabaseError::kEntryNotFound, tree.LastError());
  key.Set("k14");  // the last key of the left page: Next climbs to the root's key
  ASSERT_EQ(1, tree.Next(&key, &work, false));
  EXPECT_EQ("k15", key.Name());

  // Delete all: back to one empty root, the freed pages on the file's chain.
  for (int i = 0; i < 11; ++i) {
    key.Set("k" + std::to_string(10 + i));
    ASSERT_EQ(1, tree.Delete(&key, &work, false));
  }
  EXPECT_EQ(1, tree.Height());
  EXPECT_EQ(1, tree.PageCount());
  EXPECT_NE(0u, tree.File()->ChainHead());
  EXPECT_EQ(0, tree.Delete(&key, &work, false));
  EXPECT_DB(vqDatabaseError::kEntryNotFound, tree.LastError());
}

TEST(Btree, IndexFilesOfOtherRevisions) {
  // Revisions C and D put 32-byte headers in front of each page; A to D leave spare bytes.
  ScratchFolder dir;
  for (char revision : {'A', 'C', 'D', '\0'}) {
    SCOPED_TRACE(static_cast<int>(revision));
    const std::string path = dir.File("rev.ihx");
    TestKey key;
    TestKey work;
    vqBtree tree(key, 6);
    ASSERT_DB_OK(tree.Create(path.c_str(), 2, revision));
    for (int i = 0; i < 120; ++i) {
      key.Set("r" + std::to_string(1000 + (i * 37) % 120));
      ASSERT_EQ(1, tree.Insert(&key, &work, false));
    }
    for (int i = 0; i < 120; i += 2) {
      key.Set("r" + std::to_string(1000 + i));
      ASSERT_EQ(1, tree.Delete(&key, &work, false));
    }
    ASSERT_DB_OK(tree.Close());
    ASSERT_DB_OK(tree.Open(path.c_str(), false));
    EXPECT_EQ(60u, CheckTree(&tree).names.size());
    key.Set("r1001");
    EXPECT_EQ(1, tree.Find(&key, &work, false));
  }
}

TEST(Btree, SmallOrdersAreRefusedAtCreate) {
  ScratchFolder dir;
  TestKey key;
  for (int order : {0, 2, 4, 1025}) {
    vqBtree tree(key, order);
    EXPECT_DB(vqDatabaseError::kBadKeyDefinition, tree.Create(dir.File("o.ihx").c_str(), 1, 'E'));
    EXPECT_EQ(nullptr, tree.File());
  }
}

// A full root leaf receives one more key at insertion index j: the sizes of the two halves.
struct SplitCase {
  int order;
  int j;
  int left;
  int right;
};

const SplitCase kSplits[] = {
    {11, 0, 5, 5}, {11, 1, 5, 5}, {11, 3, 5, 5}, {11, 4, 4, 6}, {11, 5, 5, 5},
    {11, 6, 5, 5}, {11, 10, 5, 5}, {10, 0, 5, 4}, {10, 3, 5, 4}, {10, 4, 4, 5},
    {10, 5, 5, 4}, {10, 9, 5, 4},  {5, 0, 2, 2},  {5, 1, 1, 3},  {5, 4, 2, 2},
};

TEST(Btree, SplitSizesByInsertionIndex) {
  ScratchFolder dir;
  for (const SplitCase& c : kSplits) {
    SCOPED_TRACE("order " + std::to_string(c.order) + " index " + std::to_string(c.j));
    TestKey key;
    TestKey work;
    vqBtree tree(key, c.order);
    ASSERT_DB_OK(tree.Create(dir.File("split.ihx").c_str(), 1, 'E'));
    const int capacity = c.order - 1;
    for (int i = 0; i < capacity; ++i) {
      key.Set("k" + std::to_string(200 + 10 * i));
      ASSERT_EQ(1, tree.Insert(&key, &work, false));
    }
    // Just below the key at index j (or after the last one).
    key.Set("k" + std::to_string(200 + 10 * c.j - 5));
    ASSERT_EQ(1, tree.Insert(&key, &work, false));
    const TreeShape shape = CheckTree(&tree);
    EXPECT_EQ((std::vector<int>{c.left, c.right}), shape.rootChildCounts);
    EXPECT_EQ(capacity + 1, static_cast<int>(shape.names.size()));
  }
}

TEST(Btree, FailedAllocationLosesNoKey) {
  ScratchFolder dir;
  const std::string path = dir.File("alloc.ihx");
  TestKey key;
  TestKey work;
  vqBtree tree(key, 5);
  ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
  // Fill until the root is a full page at height 2 with full children on the right edge.
  for (int i = 0; i < 4; ++i) {
    key.Set("k" + std::to_string(10 + i));
    ASSERT_EQ(1, tree.Insert(&key, &work, false));
  }
  for (int allowed : {0, 1, 2}) {  // fail at the first or a later write of the allocations
    SCOPED_TRACE(allowed);
    {
      FailWritesAfter fail(allowed);
      key.Set("k99");
      EXPECT_EQ(0, tree.Insert(&key, &work, false));  // the root must split: two new blocks
    }
    TreeShape shape = CheckTree(&tree);
    EXPECT_EQ(4u, shape.names.size());
    EXPECT_EQ(1, tree.Height());
  }
  key.Set("k99");
  ASSERT_EQ(1, tree.Insert(&key, &work, false));
  EXPECT_EQ(5u, CheckTree(&tree).names.size());
}

}  // namespace
