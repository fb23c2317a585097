// A stored list when a write fails or the process stops part-way: whatever write is the last to
// reach the files, the next open gives a list whose index agrees with its records and that holds
// every save made before.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/lists/open_database.h"
#include "lists_test_helper.h"
#include "tests/common/fail_writes.h"

namespace {

namespace fs = std::filesystem;

// Name -> (address, port) of the entries a list must hold.
using Expected = std::map<std::string, std::pair<std::string, int>>;

// Twelve entries: the index is two levels deep, so adding one more splits pages.
Expected BaseEntries() {
  Expected entries;
  for (int i = 0; i < 12; ++i) {
    entries["Entry" + std::to_string(100 + i)] = {"10.0.0." + std::to_string(i), 1000 + i};
  }
  return entries;
}

// Writes the base list into `files` (once per test, then copied for each run). An entry saved
// and removed again leaves its block freed: the next new save reuses it, and a stop before its
// new record is written must not bring the removed entry back.
void WriteBase(ListFiles& files) {
  auto db = files.Open();
  ASSERT_TRUE(db);
  for (const auto& [name, value] : BaseEntries()) {
    ASSERT_TRUE(SaveConnection(db.get(), name, value.first, value.second));
  }
  ASSERT_TRUE(SaveConnection(db.get(), "Removed", "10.9.9.9", 9));
  ConnectionRecord removed(db.get());
  removed.Set("Removed", "", 0, nullptr);
  ASSERT_EQ(ListRemoval::kRemoved, RemoveListEntry(removed));
}

void CopyFiles(const ListFiles& from, const ListFiles& to) {
  fs::copy_file(from.DataPath(), to.DataPath(), fs::copy_options::overwrite_existing);
  fs::copy_file(from.IndexPath(), to.IndexPath(), fs::copy_options::overwrite_existing);
}

// Opens the list and expects it to agree and to hold `expected`, plus possibly `optional`
// (one name, with either of two values, or absent).
struct Optional {
  std::string name;
  std::pair<std::string, int> first;
  std::pair<std::string, int> second;
};

void ExpectListHolds(ListFiles& files, const Expected& expected, const Optional* optional) {
  auto db = files.Open();
  ASSERT_TRUE(db);
  EXPECT_TRUE(IndexAgrees(*db));
  std::map<std::string, std::pair<std::string, int>> listed;
  ConnectionRecord entry(db.get());
  ForEachListEntry(entry, [&listed](DbRecord& record) {
    auto& connection = static_cast<ConnectionRecord&>(record);
    listed[reinterpret_cast<const char*>(record.Field(0))] = {
        reinterpret_cast<const char*>(record.Field(1)), connection.GetPort()};
    return true;
  });
  db.reset();
  // A stop between the data file growing and the new block's header leaves a tail without a
  // block header, which open adopts and every walk steps over.
  ExpectAgreement(ReadRawList(files.DataPath(), files.IndexPath(), true));
  for (const auto& [name, value] : expected) {
    auto found = listed.find(name);
    if (found == listed.end()) {
      ADD_FAILURE() << name << " was lost";
      continue;
    }
    EXPECT_EQ(value, found->second) << name;
    listed.erase(found);
  }
  if (optional != nullptr && listed.count(optional->name) != 0) {
    const auto value = listed[optional->name];
    EXPECT_TRUE(value == optional->first || value == optional->second) << optional->name;
    listed.erase(optional->name);
  }
  EXPECT_TRUE(listed.empty()) << listed.size() << " entries too many, first "
                              << (listed.empty() ? "" : listed.begin()->first);
}

struct StoppedStep {
  const char* name;
  std::function<int(vqIndexedDatabase*)> step;
  Expected kept;      // entries that must hold their values whatever happened
  Optional touched;  // the entry the step works on
};

std::vector<StoppedStep> StoppedSteps() {
  Expected all = BaseEntries();
  Expected withoutChanged = all;
  withoutChanged.erase("Entry105");
  return {
      {"a new save",
       [](vqIndexedDatabase* db) { return SaveConnection(db, "Entry050", "10.1.1.1", 50) ? 1 : 0; },
       all,
       {"Entry050", {"10.1.1.1", 50}, {"10.1.1.1", 50}}},
      {"a changed save",
       [](vqIndexedDatabase* db) { return SaveConnection(db, "entry105", "10.2.2.2", 77) ? 1 : 0; },
       withoutChanged,
       {"Entry105", all["Entry105"], {"10.2.2.2", 77}}},
      {"a remove",
       [](vqIndexedDatabase* db) {
         ConnectionRecord entry(db);
         entry.Set("Entry105", "", 0, nullptr);
         return RemoveListEntry(entry) == ListRemoval::kRemoved ? 1 : 0;
       },
       withoutChanged,
       {"Entry105", all["Entry105"], all["Entry105"]}},
  };
}

TEST(ListFaults, AStopAfterAnyWriteLeavesAnAgreeingListWithEverySave) {
  ListFiles base;
  WriteBase(base);
  ASSERT_FALSE(HasFatalFailure());
  for (const StoppedStep& c : StoppedSteps()) {
    bool completed = false;
    for (int allowed = 0; !completed && allowed < 200; ++allowed) {
      SCOPED_TRACE(std::string(c.name) + ", writes kept: " + std::to_string(allowed));
      ListFiles files;
      CopyFiles(base, files);
      {
        auto db = files.Open();
        ASSERT_TRUE(db);
        FailWritesAfter stop(allowed);
        const int result = c.step(db.get());
        completed = result == 1 && stop.WritesFailed() == 0;
        db.reset();  // closing writes nothing more: the stop holds until here
      }
      ExpectListHolds(files, c.kept, &c.touched);
      if (HasFailure()) return;
    }
    EXPECT_TRUE(completed) << c.name << " never completed";
  }
}

TEST(ListFaults, AFailedKeyRemovalFreesNothing) {
  ListFiles files;
  WriteBase(files);
  ASSERT_FALSE(HasFatalFailure());
  auto db = files.Open();
  ASSERT_TRUE(db);
  const std::vector<uint8_t> data = ReadBytes(files.DataPath());
  {
    FailWritesAfter stop(0);
    ConnectionRecord entry(db.get());
    entry.Set("Entry105", "", 0, nullptr);
    EXPECT_EQ(0, entry.Delete());
  }
  EXPECT_EQ(data, ReadBytes(files.DataPath()));
  db.reset();
  ExpectListHolds(files, BaseEntries(), nullptr);
}

TEST(ListFaults, AFailedWriteDuringAnAddLeavesNoUnindexedRecord) {
  ListFiles base;
  WriteBase(base);
  ASSERT_FALSE(HasFatalFailure());
  bool reachedTheEnd = false;
  for (int allowed = 0; !reachedTheEnd && allowed < 200; ++allowed) {
    SCOPED_TRACE("the write after " + std::to_string(allowed) + " fails");
    ListFiles files;
    CopyFiles(base, files);
    auto db = files.Open();
    ASSERT_TRUE(db);
    vqDatabaseError result;
    {
      FailWritesAfter once(allowed, 1);  // only this one write fails
      ConnectionRecord entry(db.get());
      entry.Set("Entry050", "10.1.1.1", 50, nullptr);
      result = entry.Add();
      reachedTheEnd = once.WritesFailed() == 0;
    }
    ASSERT_EQ(vqDatabaseError::kNoError, db->Flush());
    const bool stored = result == vqDatabaseError::kNoError;
    if (!stored) {
      // The record went with its key: no copy is left to turn up beside a later save.
      RawList list = ReadRawList(files.DataPath(), files.IndexPath(), true);
      for (const auto& [address, record] : list.records) {
        EXPECT_NE("Entry050", record.Text(0)) << "an unindexed record was left at " << address;
      }
    }
    db.reset();
    Expected expected = BaseEntries();
    if (stored) expected["Entry050"] = {"10.1.1.1", 50};
    ExpectListHolds(files, expected, nullptr);
    if (HasFailure()) return;
  }
  EXPECT_TRUE(reachedTheEnd);
}

}  // namespace
