// vqBtree walks on the pages they keep: the same keys as a search from the root would give, with
// changes between the steps (through the same object, or another process with reload), and each
// page read once per walk.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "btree_test_helper.h"
#include "db_test_helper.h"
#include "support/database/btree.h"

namespace {

using WalkModel = std::map<std::string, uint64_t, CaseInsensitiveLess>;

std::string WalkName(int i) {
  char text[16];
  std::snprintf(text, sizeof(text), "w%04d", i);
  return text;
}

// The key a walk from `after` should return: the model's next name, or "" at the end.
std::string Expected(const WalkModel& model, const std::string& after) {
  auto next = model.upper_bound(after);
  return next == model.end() ? "" : next->first;
}

class BtreeWalk : public ::testing::TestWithParam<int> {};

// A walk goes on between random inserts, deletes and finds; each step must give what the model
// gives, whether the step used the kept pages or searched from the root.
TEST_P(BtreeWalk, StepsBetweenChangesMatchAMap) {
  const int order = GetParam();
  ScratchFolder dir;
  const std::string path = dir.File("walk.ihx");
  std::mt19937 random(static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()) +
                      static_cast<unsigned>(order));
  TestKey key;
  TestKey work;
  vqBtree tree(key, order);
  ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
  WalkModel model;
  TestKey cursor;  // the walk's key, passed back as it was returned
  bool walking = false;
  int steps = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string name = WalkName(static_cast<int>(random() % 400));
    const int action = static_cast<int>(random() % 10);
    if (action < 3) {
      key.Set(name, static_cast<uint64_t>(round));
      if (tree.Insert(&key, &work, false)) model.emplace(name, round);
    } else if (action < 5) {
      key.Set(name);
      if (tree.Delete(&key, &work, false)) model.erase(name);
    } else if (action == 5) {
      // A walk may also start from a key found.
      cursor.Set(name);
      walking = tree.Find(&cursor, &work, false) == 1;
      ASSERT_EQ(model.count(name) != 0, walking) << name;
    } else {
      // A few steps in a row, most of them on the kept pages.
      for (int i = 0; i < 1 + action; ++i, ++steps) {
        if (!walking) {
          const int found = tree.First(&cursor, false);
          ASSERT_EQ(model.empty() ? 0 : 1, found);
          if (found) {
            ASSERT_EQ(model.begin()->first, cursor.Name());
            ASSERT_EQ(model.begin()->second, cursor.Payload());
          }
          walking = found == 1;
          continue;
        }
        const std::string from = cursor.Name();
        const int found = tree.Next(&cursor, &work, false);
        if (model.count(from) == 0) {
          // Deleted since it was returned: the walk cannot go on from it.
          ASSERT_EQ(0, found);
          ASSERT_EQ(vqDatabaseError::kEntryNotFound, tree.LastError());
          walking = false;
          continue;
        }
        const std::string expected = Expected(model, from);
        ASSERT_DB_OK(tree.LastError());
        ASSERT_EQ(expected.empty() ? 0 : 1, found) << "after " << from;
        if (found) {
          ASSERT_EQ(expected, cursor.Name()) << "after " << from;
          ASSERT_EQ(model.at(expected), cursor.Payload());
        }
        walking = found == 1;
      }
    }
  }
  EXPECT_GT(steps, 1000);
  EXPECT_GE(tree.Height(), 3);
}

INSTANTIATE_TEST_SUITE_P(Orders, BtreeWalk, ::testing::Values(5, 11));

// A whole walk from the file reads every page of the tree at most once (page blocks that lie side
// by side come in one read), and a second walk reads nothing; with reload each step reads the file
// again.
TEST(BtreeWalkReads, AWholeWalkReadsEachPageOnce) {
  ScratchFolder dir;
  const std::string path = dir.File("reads.ihx");
  TestKey key;
  TestKey work;
  vqBtree tree(key, 11);
  ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
  for (int i = 0; i < 600; ++i) {
    key.Set(WalkName(i * 7 % 600));
    ASSERT_EQ(1, tree.Insert(&key, &work, false));
  }
  ASSERT_EQ(3, tree.Height());
  int walked = 0;
  {
    CountReads reads;
    // The reload reads the file's and the tree's headers and lets go of every page held.
    for (int more = tree.First(&key, true); more; more = tree.Next(&key, &work, false)) {
      ASSERT_EQ(WalkName(walked), key.Name());
      ++walked;
    }
    EXPECT_GT(reads.Count(), 2);
    EXPECT_LE(reads.Count(), 2 + tree.PageCount() / 4) << tree.PageCount() << " pages";
  }
  EXPECT_EQ(600, walked);
  {
    CountReads reads;
    walked = 0;
    for (int more = tree.First(&key, false); more; more = tree.Next(&key, &work, false)) {
      ++walked;
    }
    EXPECT_EQ(600, walked);
    EXPECT_EQ(0, reads.Count());
  }
  // A copy of the key returned (another object, the same bytes) steps on from the kept pages.
  key.Set(WalkName(100));
  ASSERT_EQ(1, tree.Find(&key, &work, false));
  TestKey copy(WalkName(100), key.Payload());
  {
    CountReads reads;
    ASSERT_EQ(1, tree.Next(&copy, &work, false));
    EXPECT_EQ(WalkName(101), copy.Name());
    EXPECT_LE(reads.Count(), 1);
  }
  // Reloading reads the file's header, and the tree's header and pages again from the file.
  {
    CountReads reads;
    ASSERT_EQ(1, tree.Next(&copy, &work, true));
    EXPECT_EQ(WalkName(102), copy.Name());
    EXPECT_GE(reads.Count(), 2);
  }
}

// A look at the header that finds it unchanged still lets go of the pages the walk holds: another
// writer may have rewritten a page in place (here a key stored again with another payload, which
// leaves the key count, the page count and the root as they were).
TEST(BtreeWalkReads, ALookAtAnUnchangedHeaderLetsGoOfThePagesHeld) {
  ScratchFolder dir;
  const std::string path = dir.File("in_place.ihx");
  TestKey key;
  TestKey work;
  vqBtree writer(key, 11);
  ASSERT_DB_OK(writer.Create(path.c_str(), 1, 'E'));
  for (int i = 0; i < 8; ++i) {
    key.Set(WalkName(i), 1);
    ASSERT_EQ(1, writer.Insert(&key, &work, false));
  }
  ASSERT_EQ(1, writer.PageCount());
  ASSERT_DB_OK(writer.Flush(true));
  vqBtree reader(key, 11);
  ASSERT_DB_OK(reader.Open(path.c_str(), false));
  TestKey cursor;
  ASSERT_EQ(1, reader.First(&cursor, false));
  ASSERT_EQ(WalkName(0), cursor.Name());
  key.Set(WalkName(1));
  ASSERT_EQ(1, writer.Delete(&key, &work, false));
  key.Set(WalkName(1), 2);
  ASSERT_EQ(1, writer.Insert(&key, &work, false));
  ASSERT_DB_OK(writer.Flush(true));
  EXPECT_EQ(0, reader.RefreshHeader(reader.HeaderAddress(), true));
  ASSERT_EQ(1, reader.Next(&cursor, &work, false));
  EXPECT_EQ(WalkName(1), cursor.Name());
  EXPECT_EQ(2u, cursor.Payload());
}

// Another process changes the file between two steps of a walk that reloads: each step gives
// the key a search from the root gives, also when the changes leave the header as it was.
TEST(BtreeWalkReads, ReloadingWalkSeesAnotherProcessesChanges) {
  ScratchFolder dir;
  const std::string path = dir.File("shared.ihx");
  WalkModel model;
  {
    TestKey key;
    TestKey work;
    vqBtree tree(key, 5);
    ASSERT_DB_OK(tree.Create(path.c_str(), 1, 'E'));
    for (int i = 0; i < 400; i += 2) {
      key.Set(WalkName(i), static_cast<uint64_t>(i));
      ASSERT_EQ(1, tree.Insert(&key, &work, false));
      model.emplace(WalkName(i), i);
    }
    ASSERT_DB_OK(tree.Close());
  }
  TestKey cursor;
  TestKey work;
  vqBtree reader(cursor, 5);
  ASSERT_DB_OK(reader.Open(path.c_str(), false));
  ASSERT_EQ(1, reader.First(&cursor, false));
  int changes = 0;
  for (int step = 0; step < 150; ++step) {
    const std::string from = cursor.Name();
    const int at = std::stoi(from.substr(1));
    if (step % 3 == 0) {
      // The writer puts a key just after the cursor, and takes the next one away or a key far
      // before it: the key count, and often the whole header, stay as they were.
      const std::string added = WalkName(at + 1);
      auto next = model.upper_bound(from);
      const std::string removed =
          step % 2 == 0 && next != model.end() ? next->first : model.begin()->first;
      if (removed == from || model.count(added) != 0) continue;
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        TestKey key;
        TestKey scratch;
        vqBtree writer(key, 5);
        bool ok = writer.Open(path.c_str(), true) == vqDatabaseError::kNoError;
        key.Set(added, static_cast<uint64_t>(at + 1));
        ok = ok && writer.Insert(&key, &scratch, false) == 1;
        key.Set(removed);
        ok = ok && writer.Delete(&key, &scratch, false) == 1;
        ok = ok && writer.Close() == vqDatabaseError::kNoError;
        _exit(ok ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(child, waitpid(child, &status, 0));
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      model.emplace(added, at + 1);
      model.erase(removed);
      ++changes;
    }
    const int found = reader.Next(&cursor, &work, true);
    ASSERT_DB_OK(reader.LastError());
    const std::string expected = Expected(model, from);
    ASSERT_EQ(expected.empty() ? 0 : 1, found) << "after " << from;
    if (!found) break;
    ASSERT_EQ(expected, cursor.Name()) << "after " << from;
    ASSERT_EQ(model.at(expected), cursor.Payload());
  }
  EXPECT_GT(changes, 20);
}

}  // namespace
