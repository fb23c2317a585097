// The panels' steps on a stored list: saving (add, rewrite in place, or nothing), removing, and
// listing in name order.
#include "app/lists/list_steps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/lists/list_records.h"
#include "app/startup_notices.h"
#include "lists_test_helper.h"
#include "tests/common/faulty_system.h"
#include "tests/common/file_bytes.h"
#include "tests/common/no_file_locks.h"

namespace {

std::vector<std::string> ListedNames(vqIndexedDatabase* db, std::vector<int>* ports = nullptr) {
  std::vector<std::string> names;
  ConnectionRecord entry(db);
  ForEachListEntry(entry, [&](DbRecord& record) {
    names.push_back(reinterpret_cast<const char*>(record.Field(0)));
    if (ports != nullptr) ports->push_back(static_cast<ConnectionRecord&>(record).GetPort());
    return true;
  });
  return names;
}

TEST(ListSteps, SavingTheSameEntryAgainWritesNothing) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  ASSERT_TRUE(SaveConnection(db.get(), "Home", "10.0.0.1", 5000));
  const std::vector<uint8_t> data = ReadBytes(files.DataPath());
  const std::vector<uint8_t> index = ReadBytes(files.IndexPath());
  EXPECT_TRUE(SaveConnection(db.get(), "Home", "10.0.0.1", 5000));
  EXPECT_EQ(data, ReadBytes(files.DataPath()));
  EXPECT_EQ(index, ReadBytes(files.IndexPath()));
}

TEST(ListSteps, AnotherLetterCaseRewritesTheStoredEntryInPlace) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  ASSERT_TRUE(SaveConnection(db.get(), "Home", "10.0.0.1", 5000));
  ASSERT_TRUE(SaveConnection(db.get(), "Work", "10.0.0.9", 6000));
  const size_t size = ReadBytes(files.DataPath()).size();
  EXPECT_TRUE(SaveConnection(db.get(), "HOME", "192.168.7.7", 7000));
  EXPECT_EQ(size, ReadBytes(files.DataPath()).size());
  RawList list = ReadRawList(files.DataPath(), files.IndexPath());
  ExpectAgreement(list);
  ASSERT_EQ(2u, list.records.size());
  const RawRecord* home = list.Find("home");
  ASSERT_NE(nullptr, home);
  EXPECT_EQ(kFirstRecord, home->address);
  EXPECT_EQ("Home", home->Text(0)) << "the stored name keeps its letter case";
  EXPECT_EQ("192.168.7.7", home->Text(1));
  EXPECT_EQ(7000, home->Port());
  EXPECT_EQ("10.0.0.9", list.Find("Work")->Text(1));
}

TEST(ListSteps, RemovingThenAddingReusesTheBlock) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  ASSERT_TRUE(SaveConnection(db.get(), "Home", "10.0.0.1", 5000));
  ASSERT_TRUE(SaveConnection(db.get(), "Work", "10.0.0.9", 6000));
  const size_t size = ReadBytes(files.DataPath()).size();
  ConnectionRecord home(db.get());
  home.Set("home", "", 0, nullptr);
  EXPECT_EQ(ListRemoval::kRemoved, RemoveListEntry(home));
  EXPECT_EQ(ListRemoval::kNotFound, RemoveListEntry(home)) << "nothing left to remove";
  ASSERT_TRUE(SaveConnection(db.get(), "Cabin", "10.0.0.5", 5555));
  EXPECT_EQ(size, ReadBytes(files.DataPath()).size());
  RawList list = ReadRawList(files.DataPath(), files.IndexPath());
  ExpectAgreement(list);
  ASSERT_NE(nullptr, list.Find("Cabin"));
  EXPECT_EQ(kFirstRecord, list.Find("Cabin")->address);
  EXPECT_EQ(nullptr, list.Find("Home"));
}

TEST(ListSteps, EntriesAreListedInNameOrderWithoutRegardToCase) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  const char* names[] = {"delta", "Bravo", "alpha", "Charlie", "echo"};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(SaveConnection(db.get(), names[i], "10.0.0.1", i));
  std::vector<int> ports;
  EXPECT_EQ((std::vector<std::string>{"alpha", "Bravo", "Charlie", "delta", "echo"}),
            ListedNames(db.get(), &ports));
  EXPECT_EQ((std::vector<int>{2, 1, 3, 0, 4}), ports);

  ConnectionRecord entry(db.get());
  int seen = 0;
  EXPECT_EQ(2, ForEachListEntry(entry, [&seen](DbRecord&) { return ++seen < 2; }));
}

TEST(ListSteps, ListingStopsAtAnEntryThatCannotBeRead) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
    ASSERT_TRUE(SaveConnection(db.get(), name, "10.0.0.1", 1));
  }
  Poke32(files.DataPath(), kFirstRecord + 592 + 16, 0);  // Bravo's field count
  EXPECT_EQ(std::vector<std::string>{"Alpha"}, ListedNames(db.get()));
}

TEST(ListSteps, RecipientsTakeTheSameSteps) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  RecipientRecord ann(db.get());
  ann.Set("Ann", "ann@example.org");
  EXPECT_EQ(1, SaveListEntry(ann));
  RecipientRecord again(db.get());
  again.Set("ann", "ann@example.net");
  EXPECT_EQ(1, SaveListEntry(again));
  RecipientRecord listed(db.get());
  std::vector<std::string> lines;
  EXPECT_EQ(1, ForEachListEntry(listed, [&lines](DbRecord& r) {
              lines.push_back(std::string(reinterpret_cast<const char*>(r.Field(0))) + " - " +
                              reinterpret_cast<const char*>(r.Field(1)));
              return true;
            }));
  EXPECT_EQ(std::vector<std::string>{"Ann - ann@example.net"}, lines);
  EXPECT_EQ(ListRemoval::kRemoved, RemoveListEntry(again));
  EXPECT_EQ(0, ForEachListEntry(listed, [](DbRecord&) { return true; }));
}

TEST(ListSteps, ASaveThatCannotBeStoredReturns0) {
  ConnectionRecord unattached;
  unattached.Set("Home", "10.0.0.1", 1, nullptr);
  EXPECT_EQ(0, SaveListEntry(unattached));
  EXPECT_EQ(ListRemoval::kNotRemoved, RemoveListEntry(unattached));

  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  ConnectionRecord withKey(db.get());
  withKey.Set("Home", "10.0.0.1", 1, "a stored key");
  ASSERT_EQ(1, SaveListEntry(withKey));
  const std::vector<uint8_t> data = ReadBytes(files.DataPath());
  // The stored entry has a key field the new one lacks: it cannot be rewritten in place.
  EXPECT_FALSE(SaveConnection(db.get(), "Home", "10.0.0.2", 2));
  EXPECT_EQ(data, ReadBytes(files.DataPath()));
}

// Another writer stopped in the middle of a change to the index: its header, read again before
// every change, carries the change mark. Saving and removing then change nothing at all, as
// both files may hold that writer's half-done work; listing still reads what memory knows.
TEST(ListSteps, NoChangeOnHeadersThatCannotBeReadAgain) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  ASSERT_TRUE(SaveConnection(db.get(), "Home", "10.0.0.1", 5000));
  const uint64_t keyCountAt = db->GetIndex(0)->HeaderAddress() + 8;
  Poke32(files.IndexPath(), keyCountAt, static_cast<uint32_t>(kBtChangeMark));
  const std::vector<uint8_t> data = ReadBytes(files.DataPath());
  const std::vector<uint8_t> index = ReadBytes(files.IndexPath());
  EXPECT_FALSE(SaveConnection(db.get(), "Work", "10.0.0.9", 6000));
  ConnectionRecord home(db.get());
  home.Set("Home", "10.0.0.1", 5000, nullptr);
  EXPECT_EQ(ListRemoval::kNotRemoved, RemoveListEntry(home));
  EXPECT_EQ(data, ReadBytes(files.DataPath()));
  EXPECT_EQ(index, ReadBytes(files.IndexPath()));
  EXPECT_EQ(std::vector<std::string>{"Home"}, ListedNames(db.get()));
}

// The three outcomes of a removal are told apart: a flush that fails after the entry went from
// the files is "removed but not saved", not "not removed" (which left the caller showing a line
// for an entry no Remove could find again).
TEST(ListSteps, ARemovalTellsRemovedNotFoundAndNotSavedApart) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  ASSERT_TRUE(SaveConnection(db.get(), "Home", "10.0.0.1", 5000));
  ASSERT_TRUE(SaveConnection(db.get(), "Work", "10.0.0.9", 6000));
  ConnectionRecord home(db.get());
  home.Set("Home", "", 0, nullptr);
  {
    FaultySystem faults;
    FaultySystem::failFsync = true;
    EXPECT_EQ(ListRemoval::kRemovedNotSaved, RemoveListEntry(home));
    FaultySystem::failFsync = false;
  }
  EXPECT_EQ(std::vector<std::string>{"Work"}, ListedNames(db.get()));
  EXPECT_EQ(ListRemoval::kNotFound, RemoveListEntry(home));
  ConnectionRecord work(db.get());
  work.Set("WORK", "", 0, nullptr);
  EXPECT_EQ(ListRemoval::kRemoved, RemoveListEntry(work));
  EXPECT_TRUE(ListedNames(db.get()).empty());
}

// On a file system without locks (here ENOLCK, a network mount without its lock service) the list
// is opened, changed and walked without its lock, every entry is kept, and the user is told once,
// however often the list is opened again.
TEST(ListSteps, AFileSystemWithoutLocksKeepsEveryEntryAndIsToldOnce) {
  ListFiles files;
  files.app.statusOutputEnabled = 1;
  files.app.enableLogging = 1;
  files.app.OpenLog(vqString(files.folder.File("quorin.log").c_str()));
  const NoFileLocks noLocks(ENOLCK);
  // Start-up opens the lists before the windows exist; they show its notices once they do.
  files.app.windows = nullptr;
  auto db = files.Open();
  ASSERT_TRUE(db);
  files.app.windows = &files.windows;
  ShowStartupNotices(files.app);
  ASSERT_TRUE(SaveConnection(db.get(), "Work", "10.0.0.9", 6000));
  ASSERT_TRUE(SaveConnection(db.get(), "Home", "10.0.0.1", 5000));
  ConnectionRecord entry(db.get());
  entry.Set("Work", "", 0, nullptr);
  EXPECT_EQ(RemoveListEntry(entry), ListRemoval::kRemoved);
  ASSERT_TRUE(SaveConnection(db.get(), "Away", "10.0.0.2", 5001));
  db = files.Open();
  ASSERT_TRUE(db);
  EXPECT_EQ(ListedNames(db.get()), (std::vector<std::string>{"Away", "Home"}));
  EXPECT_GT(NoFileLocks::Refused(), 0);
  const std::string notice = "File locks are not supported for " + files.DataPath();
  EXPECT_EQ(files.windows.CountContaining(RecordingWindows::Kind::kStatusLine, notice), 1u);
  files.app.DropLog();
  const std::string log = ReadWhole(files.folder.File("quorin.log"));
  EXPECT_NE(log.find(notice), std::string::npos);
  EXPECT_EQ(log.find(notice), log.rfind(notice)) << "told twice";
}

}  // namespace
