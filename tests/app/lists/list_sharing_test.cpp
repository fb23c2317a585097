// Several instances of the program sharing one stored list: each change holds the list's lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/lists/list_lock.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "support/platform/monotonic_clock.h"
#include "tests/app/lists/lists_test_helper.h"

namespace {

// Forks `count` instances that start together and run `work` with their number; each ends with
// work's result as its exit status (0: all went well). Returns when all have ended.
void RunSharingInstances(int count, const std::function<int(int)>& work) {
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(start[1]);
      char go = 0;
      (void)!read(start[0], &go, 1);
      _exit(std::min(work(i), 255));
    }
    children.push_back(child);
  }
  close(start[0]);
  close(start[1]);  // every instance sees the end of the pipe at once
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "instance " << child << " died";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves or opens reported failed: " << WEXITSTATUS(status);
  }
}

std::vector<std::string> SharedListNames(vqIndexedDatabase* db) {
  std::vector<std::string> names;
  ConnectionRecord entry(db);
  ForEachListEntry(entry, [&](DbRecord& record) {
    names.push_back(reinterpret_cast<const char*>(record.Field(0)));
    return true;
  });
  return names;
}

// Two instances open the (not yet existing) list at once and save 200 entries each at the same
// time: every save they were told succeeded is in the list afterwards, and the index agrees.
TEST(ListSharing, TwoProcessesSavingAtOnceLoseNoEntry) {
  constexpr int kSavesPerInstance = 200;
  ListFiles files;
  RunSharingInstances(2, [&files](int instance) {
    auto db = files.Open();
    if (!db) return 255;
    int failed = 0;
    for (int i = 0; i < kSavesPerInstance; ++i) {
      const std::string name = "Instance" + std::to_string(instance) + "-" + std::to_string(i);
      if (!SaveConnection(db.get(), name, "10.0.0." + std::to_string(instance), 1025 + i)) {
        ++failed;
      }
    }
    return failed;
  });
  auto db = files.Open();
  ASSERT_TRUE(db);
  EXPECT_EQ(SharedListNames(db.get()).size(), static_cast<size_t>(2 * kSavesPerInstance));
  EXPECT_FALSE(files.Reported("Stored list index rebuilt")) << "the list was never damaged";
  db.reset();
  ExpectAgreement(ReadRawList(files.DataPath(), files.IndexPath()));
}

// Each instance keeps what it has read while the list's stamp says nobody changed it; a change
// made in place by another instance (same length, within the same clock tick) is still seen.
TEST(ListSharing, AListingSeesAnotherInstancesChangeMadeInPlace) {
  ListFiles files;
  auto first = files.Open();
  auto second = files.Open();
  ASSERT_TRUE(first && second);
  const auto portsSeenBy = [](vqIndexedDatabase* db) {
    std::vector<int> ports;
    ConnectionRecord entry(db);
    ForEachListEntry(entry, [&](DbRecord& record) {
      ports.push_back(static_cast<ConnectionRecord&>(record).GetPort());
      return true;
    });
    return ports;
  };
  const auto stamp = [&files] {
    FileLock lock;
    uint64_t value = 0;
    const std::string path = files.DataPath() + kListLockSuffix;
    EXPECT_EQ(lock.Lock(path.c_str(), FileLockMode::kShared, false, 0), FileLockResult::kLocked);
    EXPECT_TRUE(lock.ReadStamp(&value));
    return value;
  };
  const uint64_t before = stamp();
  for (int round = 0; round < 20; ++round) {
    const int port = 2000 + round;
    ASSERT_TRUE(SaveConnection(first.get(), "Home", "10.0.0.1", port));
    ASSERT_EQ(portsSeenBy(first.get()), std::vector<int>{port});
    ASSERT_TRUE(SaveConnection(second.get(), "Home", "10.0.0.1", port + 100));
    ASSERT_EQ(portsSeenBy(first.get()), std::vector<int>{port + 100}) << "round " << round;
  }
  EXPECT_EQ(stamp(), before + 40) << "each change moves the stamp on once";
}

// A change waits while another instance holds the list, and goes ahead once it lets go; an
// instance that keeps it for longer than the bound makes the change (and an open) fail, told.
TEST(ListSharing, AChangeWaitsForAnotherInstanceAndGivesUpAfterTheBound) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  const std::string lockPath = files.DataPath() + kListLockSuffix;
  FileLock other;
  ASSERT_EQ(other.Lock(lockPath.c_str(), FileLockMode::kExclusive, false, 0),
            FileLockResult::kLocked);
  std::thread letGo([&other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.Unlock();
  });
  int64_t start = MonotonicClockMs();
  EXPECT_TRUE(SaveConnection(db.get(), "Home", "10.0.0.1", 5000));
  EXPECT_GE(MonotonicClockMs() - start, 250) << "the save did not wait";
  letGo.join();

  ASSERT_EQ(other.Lock(lockPath.c_str(), FileLockMode::kExclusive, false, 0),
            FileLockResult::kLocked);
  start = MonotonicClockMs();
  EXPECT_FALSE(SaveConnection(db.get(), "Work", "10.0.0.2", 6000));
  EXPECT_GE(MonotonicClockMs() - start, kListLockWaitMs);
  EXPECT_FALSE(files.Open()) << "opened while another instance holds the list";
  EXPECT_TRUE(files.Reported(kListBusyText));
  other.Unlock();
  EXPECT_EQ(SharedListNames(db.get()), std::vector<std::string>{"Home"});
}

}  // namespace
