// vqBtree when the process stops part-way through a change (every write after a chosen one is
// lost): afterwards the tree holds exactly the keys it held before or after the change, with the
// right counts, or it is refused when opened so that its owner rebuilds it. Also a damaged index
// that would make a rebalance free a page still in use.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "btree_test_helper.h"
#include "db_test_helper.h"
#include "support/database/btree.h"

namespace {

std::string Name(int i) {
  char text[16];
  std::snprintf(text, sizeof(text), "k%03d", i);
  return text;
}

// The bytes of index files of `order` holding Name(0) .. Name(count - 1), inserted in order, for
// every count from 0 to `most` (copies taken as the tree grows: the file is whole after every
// insert).
std::vector<std::vector<uint8_t>> AscendingTrees(const std::string& path, int order, int most) {
  std::vector<std::vector<uint8_t>> trees;
  TestKey key;
  TestKey work;
  vqBtree tree(key, order);
  EXPECT_EQ(vqDatabaseError::kNoError, tree.Create(path.c_str(), 1, 'E'));
  trees.push_back(ReadBytes(path));
  for (int i = 0; i < most; ++i) {
    key.Set(Name(i));
    EXPECT_EQ(1, tree.Insert(&key, &work, false));
    trees.push_back(ReadBytes(path));
  }
  return trees;
}

struct Change {
  std::string name;
  bool insert;
};

// What a change did to the tree when nothing stopped it.
struct Effect {
  int heightChange = 0;
  int pageChange = 0;
  bool innerKey = false;  // the key deleted was held by an inner page
  int pageWrites = 0;     // writes of the change itself (not of opening and closing)
};

// Runs `change` on a tree opened from `base`, with writes stopping after `allowed`, and closes
// it (the closing writes count too). Returns the writes used.
int RunChange(const std::string& path, const std::vector<uint8_t>& base, int order,
              const Change& change, int allowed, bool* done = nullptr) {
  WriteBytes(path, base);
  FailWritesAfter stop(allowed);
  TestKey key;
  TestKey work;
  vqBtree tree(key, order);
  EXPECT_EQ(vqDatabaseError::kNoError, tree.Open(path.c_str(), true));
  key.Set(change.name);
  const int result = change.insert ? tree.Insert(&key, &work, false)
                                   : tree.Delete(&key, &work, false);
  if (done != nullptr) *done = result == 1;
  (void)tree.Close();  // past the stop its header write fails; the file is checked afterwards
  return stop.Used();
}

// What `change` does to the tree of `base` (`before`: its shape) when nothing stops it.
// `closing`: the writes of opening and closing a tree.
Effect Observe(const std::string& path, const std::vector<uint8_t>& base, int order,
               const TreeShape& before, int height, const Change& change, int closing) {
  Effect effect;
  effect.innerKey = before.innerNames.count(change.name) != 0;
  effect.pageWrites = RunChange(path, base, order, change, 1 << 20) - closing;
  TestKey key;
  vqBtree tree(key, order);
  EXPECT_EQ(vqDatabaseError::kNoError, tree.Open(path.c_str(), false));
  effect.heightChange = tree.Height() - height;
  effect.pageChange = tree.PageCount() - static_cast<int>(before.pages.size());
  return effect;
}

struct StopCase {
  const char* name;
  bool insert;
  std::function<bool(const Effect&)> fits;
};

const StopCase kStopCases[] = {
    {"insert into a page with room", true,
     [](const Effect& e) { return e.pageChange == 0; }},
    {"leaf split under the root", true,
     [](const Effect& e) { return e.pageChange == 1 && e.heightChange == 0; }},
    {"root leaf split", true,
     [](const Effect& e) { return e.heightChange == 1 && e.pageChange == 2; }},
    {"splits up to a new root", true,
     [](const Effect& e) { return e.heightChange == 1 && e.pageChange >= 3; }},
    {"delete from a leaf that keeps enough keys", false,
     [](const Effect& e) { return e.pageChange == 0 && !e.innerKey && e.pageWrites == 2; }},
    {"delete from an inner page", false,
     [](const Effect& e) { return e.pageChange == 0 && e.innerKey; }},
    {"borrow from a sibling", false,
     [](const Effect& e) { return e.pageChange == 0 && !e.innerKey && e.pageWrites >= 5; }},
    {"merge with a sibling", false,
     [](const Effect& e) { return e.pageChange == -1 && e.heightChange == 0; }},
    {"merge that empties the root", false,
     [](const Effect& e) { return e.heightChange == -1; }},
};

// Finds one of the ascending trees (`trees`, by key count) and a change on it that does what
// `c` names.
bool FindCase(const std::string& path, int order, const StopCase& c,
              const std::vector<std::vector<uint8_t>>& trees, std::vector<uint8_t>* base,
              Change* change) {
  const int closing = RunChange(path, trees[1], order, {Name(0), true}, 1 << 20);
  for (int count = 1; count < static_cast<int>(trees.size()); ++count) {
    *base = trees[count];
    WriteBytes(path, *base);
    TestKey key;
    vqBtree tree(key, order);
    EXPECT_EQ(vqDatabaseError::kNoError, tree.Open(path.c_str(), false));
    const TreeShape before = CheckTree(&tree);
    const int height = tree.Height();
    EXPECT_EQ(vqDatabaseError::kNoError, tree.Close());
    std::vector<Change> changes;
    if (c.insert) {
      changes.push_back({Name(count), true});
      changes.push_back({Name(count / 2) + "m", true});
    } else {
      for (int i = 0; i < count; ++i) changes.push_back({Name(i), false});
    }
    for (const Change& candidate : changes) {
      if (c.fits(Observe(path, *base, order, before, height, candidate, closing))) {
        *change = candidate;
        return true;
      }
    }
  }
  return false;
}

std::vector<std::string> Walk(vqBtree* tree) {
  std::vector<std::string> names;
  TestKey key;
  TestKey work;
  for (int more = tree->First(&key, false); more && names.size() < 1000;
       more = tree->Next(&key, &work, false)) {
    names.push_back(key.Name());
  }
  return names;
}

class BtreeStop : public ::testing::TestWithParam<int> {};

TEST_P(BtreeStop, AStopAfterAnyWriteLosesNoKeyOrIsRefusedAtOpen) {
  const int order = GetParam();
  ScratchFolder dir;
  const std::string path = dir.File("stop.ihx");
  const std::vector<std::vector<uint8_t>> trees = AscendingTrees(path, order, 90);
  for (const StopCase& c : kStopCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> base;
    Change change;
    ASSERT_TRUE(FindCase(path, order, c, trees, &base, &change)) << "no change of this kind found";
    WriteBytes(path, base);
    std::set<std::string> before;
    {
      TestKey key;
      vqBtree tree(key, order);
      ASSERT_DB_OK(tree.Open(path.c_str(), false));
      const std::vector<std::string> names = Walk(&tree);
      before.insert(names.begin(), names.end());
    }
    std::set<std::string> after = before;
    if (change.insert) {
      after.insert(change.name);
    } else {
      after.erase(change.name);
    }
    const int total = RunChange(path, base, order, change, 1 << 20);
    int refused = 0;
    for (int allowed = 0; allowed <= total; ++allowed) {
      SCOPED_TRACE(change.name + ", writes kept: " + std::to_string(allowed));
      bool done = false;
      RunChange(path, base, order, change, allowed, &done);
      TestKey key;
      TestKey work;
      vqBtree tree(key, order);
      const vqDatabaseError opened = tree.Open(path.c_str(), true);
      if (opened == vqDatabaseError::kBadIndexFile) {
        ++refused;
        continue;
      }
      ASSERT_DB_OK(opened);
      const std::vector<std::string> walked = Walk(&tree);
      const std::set<std::string> held(walked.begin(), walked.end());
      ASSERT_EQ(held.size(), walked.size()) << "a key walked twice";
      EXPECT_TRUE(held == before || held == after);
      if (done) {
        EXPECT_TRUE(held == after);
      }
      EXPECT_EQ(static_cast<int>(walked.size()), tree.KeyCount());
      for (const std::string& name : held) {
        key.Set(name);
        EXPECT_EQ(1, tree.Find(&key, &work, false)) << name;
      }
      // The tree is sound and goes on working.
      CheckTree(&tree);
      key.Set("zz");
      EXPECT_EQ(1, tree.Insert(&key, &work, false));
      key.Set(walked.empty() ? "zz" : walked.front());
      EXPECT_EQ(1, tree.Delete(&key, &work, false));
      EXPECT_EQ(held.size(), CheckTree(&tree).names.size());
      ASSERT_FALSE(HasFailure());
    }
    // Every change has a stretch between its first and its last write where a stop leaves a tree
    // that must be refused.
    EXPECT_GT(refused, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, BtreeStop, ::testing::Values(5, 11));

// After a change of this object was cut short, nothing more is written to the tree, walks and
// finds still work, and the next open refuses the tree.
TEST(BtreeCrash, ObjectStopsChangingAfterAChangeWasCutShort) {
  ScratchFolder dir;
  const std::string path = dir.File("cut.ihx");
  const std::vector<uint8_t> base = AscendingTrees(path, 5, 4)[4];  // a full root leaf
  const Change split{"k100", true};
  // The fewest writes that leave the split's mark behind.
  int allowed = 0;
  for (;; ++allowed) {
    ASSERT_LT(allowed, 40);
    RunChange(path, base, 5, split, allowed);
    TestKey key;
    vqBtree tree(key, 5);
    if (tree.Open(path.c_str(), false) == vqDatabaseError::kBadIndexFile) break;
  }
  WriteBytes(path, base);
  TestKey key;
  TestKey work;
  vqBtree tree(key, 5);
  ASSERT_DB_OK(tree.Open(path.c_str(), true));
  {
    FailWritesAfter stop(allowed);
    key.Set(split.name);
    EXPECT_EQ(0, tree.Insert(&key, &work, false));
  }
  const std::vector<uint8_t> cut = ReadBytes(path);
  key.Set("k200");
  EXPECT_EQ(0, tree.Insert(&key, &work, false));
  EXPECT_DB(vqDatabaseError::kBadIndexFile, tree.LastError());
  key.Set(Name(1));
  EXPECT_EQ(0, tree.Delete(&key, &work, false));
  EXPECT_EQ(1, tree.Find(&key, &work, false));
  EXPECT_EQ((std::vector<std::string>{Name(0), Name(1), Name(2), Name(3)}), Walk(&tree));
  EXPECT_DB(vqDatabaseError::kNoError, tree.Flush(true));
  EXPECT_DB(vqDatabaseError::kNoError, tree.Close());
  EXPECT_EQ(cut, ReadBytes(path));
  EXPECT_DB(vqDatabaseError::kBadIndexFile, tree.Open(path.c_str(), false));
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

TEST(BtreeCrash, PageLinkedTwiceIsRefusedAtOpenAndByARebalance) {
  ScratchFolder dir;
  const std::string path = dir.File("shared.ihx");
  for (const SharedPage& c : kSharedPages) {
    SCOPED_TRACE(c.name);
    const uint64_t root = MakeWideTree(path);
    std::vector<uint8_t> bytes = ReadBytes(path);
    const size_t slotSize = TestKey::kSize + 8;
    const uint64_t link = c.linkFrom == -1 ? Get64(bytes, root + 4)
                                           : Get64(bytes, root + 12 + c.linkFrom * slotSize);
    TestKey key;
    TestKey work;
    vqBtree tree(key, 11);
    // Damaged on disk: refused when opened.
    Poke64(path, root + 12 + c.slotToPoke * slotSize, link);
    EXPECT_DB(vqDatabaseError::kBadIndexFile, tree.Open(path.c_str(), true));
    // Damaged while open, and seen at the look a writer takes before it changes the file: the
    // rebalance refuses it.
    WriteBytes(path, bytes);
    ASSERT_DB_OK(tree.Open(path.c_str(), true));
    Poke64(path, root + 12 + c.slotToPoke * slotSize, link);
    ASSERT_EQ(0, tree.RefreshHeader(tree.HeaderAddress(), true));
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
