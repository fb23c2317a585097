// vqBtree when the process stops part-way through an operation (every write after a chosen one
// is lost), and when a damaged index would make a rebalance free a page that is still in use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "btree_test_helper.h"
#include "db_test_helper.h"
#include "support/database/btree.h"

namespace {

// Five keys in an order-5 tree: a root of one key over two leaves of two keys each.
void MakeTwoLevelTree(const std::string& path) {
  TestKey key;
  TestKey work;
  vqBtree tree(key, 5);
  ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
  for (int i = 1; i <= 5; ++i) {
    key.Set("k" + std::to_string(i));
    ASSERT_EQ(1, tree.Insert(&key, &work, false));
  }
  ASSERT_EQ(2, tree.Height());
  ASSERT_DB_OK(tree.Close());
}

struct CrashCase {
  const char* name;
  const char* key;
  bool insert;
};

// Deleting k1 merges the two leaves and collapses the root; inserting k6 and k7 splits a leaf,
// and the next insert into the right leaf keeps splitting until a new root is made.
const CrashCase kCrashCases[] = {
    {"delete that collapses the root", "k1", false},
    {"insert that splits a leaf", "k6", true},
};

TEST(BtreeCrash, HeaderNeverNamesAFreedRootAfterAStopAtAnyWrite) {
  ScratchFolder dir;
  const std::string path = dir.File("crash.ihx");
  for (const CrashCase& c : kCrashCases) {
    for (int allowed = 0; allowed < 24; ++allowed) {
      SCOPED_TRACE(std::string(c.name) + ", writes kept: " + std::to_string(allowed));
      MakeTwoLevelTree(path);
      {
        // Declared first, so that the tree's own closing writes are lost too. Open writes nothing.
        FailWritesAfter stop(allowed);
        TestKey key;
        TestKey work;
        vqBtree tree(key, 5);
        ASSERT_DB_OK(tree.Open(path.c_str(), true));
        key.Set(c.key);
        if (c.insert) {
          tree.Insert(&key, &work, false);
        } else {
          tree.Delete(&key, &work, false);
        }
        // The tree is destroyed while writes still fail: nothing more reaches the file.
      }
      TestKey key;
      TestKey work;
      vqBtree tree(key, 5);
      ASSERT_DB_OK(tree.Open(path.c_str(), false));
      BlockHeader root;
      ASSERT_DB_OK(tree.File()->ReadBlockHeader(&root, tree.Root() - tree.File()->BlockHeaderSize()));
      EXPECT_EQ(kDbStatusLive, root.kind.Get()) << "the header names a freed root";
      EXPECT_EQ(1, tree.First(&key, false)) << vqDatabaseErrorText(tree.LastError());
    }
  }
}

// Height-2 order-11 tree of 30 keys; returns the root's address.
uint64_t MakeWideTree(const std::string& path) {
  TestKey key;
  TestKey work;
  vqBtree tree(key, 11);
  EXPECT_EQ(vqDatabaseError::kNoError, tree.Create(path.c_str(), 1, 'E'));
  for (int i = 0; i < 30; ++i) {
    key.Set("w" + std::to_string(100 + i));
    EXPECT_EQ(1, tree.Insert(&key, &work, false));
  }
  EXPECT_EQ(2, tree.Height());
  const uint64_t root = tree.Root();
  EXPECT_EQ(vqDatabaseError::kNoError, tree.Close());
  return root;
}

struct SharedPage {
  const char* name;
  int slotToPoke;  // root slot whose link is overwritten
  int linkFrom;    // root slot whose link is copied there; -1: the root's leftmost child
  int victim;      // number of the first key deleted from the damaged child
};

// Links that make a rebalance meet the page it works on as its own sibling. The tree's leaves:
// w100-w104 | w105 | w106-w110 | w111 | w112-w116 | w117 | w118-w122 | w123 | w124-w129.
const SharedPage kSharedPages[] = {
    {"two children share a page", 0, -1, 100},
    {"a child is its own right sibling", 1, 0, 106},
};

TEST(BtreeCrash, RebalanceRefusesASiblingThatIsNotAnotherPage) {
  ScratchFolder dir;
  const std::string path = dir.File("shared.ihx");
  for (const SharedPage& c : kSharedPages) {
    SCOPED_TRACE(c.name);
    const uint64_t root = MakeWideTree(path);
    std::vector<uint8_t> bytes = ReadBytes(path);
    const size_t slotSize = TestKey::kSize + 8;
    const uint64_t link = c.linkFrom == -1 ? Get64(bytes, root + 4)
                                           : Get64(bytes, root + 12 + c.linkFrom * slotSize);
    Poke64(path, root + 12 + c.slotToPoke * slotSize, link);
    TestKey key;
    TestKey work;
    vqBtree tree(key, 11);
    ASSERT_DB_OK(tree.Open(path.c_str(), true));
    const uint64_t chainBefore = tree.File()->ChainHead();
    // Deleting keys of the damaged child's page until it must borrow or merge.
    int deleted = 0;
    for (int i = 0; i < 6; ++i) {
      key.Set("w" + std::to_string(c.victim + i));
      if (!tree.Delete(&key, &work, false)) break;
      ++deleted;
    }
    EXPECT_LT(deleted, 6);
    EXPECT_DB(vqDatabaseError::kBadIndexFile, tree.LastError());
    // No page block was freed: a page the tree still links to never reaches the chain.
    EXPECT_EQ(chainBefore, tree.File()->ChainHead());
  }
}

}  // namespace
