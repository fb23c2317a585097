// Records stored through the indexed database by a child process that is killed (SIGKILL) at a
// random moment, round after round on the same files. After every kill the database is opened
// as the program opens it (an index flagged for rebuilding is rebuilt from the records): every
// record whose store had returned is found and walked exactly once, and the walk ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "btree_test_helper.h"
#include "db_test_helper.h"
#include "record_test_helper.h"
#include "support/database/indexed_database.h"

namespace {

constexpr int kKillOrder = 11;
constexpr int kNames = 240;
constexpr int kRounds = 150;

std::string PoolName(int i) { return "n" + std::to_string(1000 + i); }

vqDatabaseError OpenAsTheProgramDoes(vqIndexedDatabase* db, const std::string& data,
                                     const std::string& index) {
  TestKey prototype;
  vqDatabaseError result =
      db->Open(data.c_str(), index.c_str(), prototype, kKillOrder, true, true, 0, 1, 'E', 'E');
  if (result == vqDatabaseError::kNoError && db->NeedsRebuild(0)) {
    result = RebuildTestIndex(db, index, kKillOrder);
  }
  return result;
}

// The child: stores and deletes records until it is killed. On `report`, one line each: "R" once
// the files are open, "?name" before a change of that name, "+name" or "-name" when a store or a
// delete has returned.
[[noreturn]] void RunWriter(const std::string& data, const std::string& index, int report,
                            unsigned seed) {
  vqIndexedDatabase db;
  if (OpenAsTheProgramDoes(&db, data, index) != vqDatabaseError::kNoError) _exit(3);
  auto say = [report](const std::string& line) {
    const std::string text = line + "\n";
    if (write(report, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
  };
  say("R");
  std::mt19937 random(seed);
  for (int step = 0; step < 200000; ++step) {
    const std::string name = PoolName(static_cast<int>(random() % kNames));
    TestRecord record(&db, name, std::string(random() % 40, 'b'));
    say("?" + name);
    if (random() % 5 < 3) {
      if (!record.Find() && record.Add() == vqDatabaseError::kNoError) say("+" + name);
    } else if (record.Delete()) {
      say("-" + name);
    }
  }
  _exit(0);
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

TEST(DatabaseKill, KilledWriterLosesNoStoredRecordAndNoWalkHangs) {
  ScratchFolder dir;
  const std::string data = dir.File("list.ihd");
  const std::string index = dir.File("list.ihx");
  const unsigned seed = static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed());
  std::mt19937 random(seed);
  std::set<std::string> stored;  // names whose last reported change was a store
  int rebuilt = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      RunWriter(data, index, pipeEnds[1], seed + static_cast<unsigned>(round));
    }
    close(pipeEnds[1]);
    char ready[2] = {};
    ASSERT_EQ(2, read(pipeEnds[0], ready, 2)) << "the writer did not start";
    usleep(static_cast<useconds_t>(random() % 3000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
    const std::string reports = ReadAll(pipeEnds[0]);
    close(pipeEnds[0]);
    std::string inFlight;  // the change the writer had begun when it was killed
    for (size_t at = 0; at < reports.size();) {
      const size_t end = reports.find('\n', at);
      if (end == std::string::npos) break;  // a line cut short by the kill
      const std::string name = reports.substr(at + 1, end - at - 1);
      if (reports[at] == '?') inFlight = name;
      if (reports[at] == '+') stored.insert(name);
      if (reports[at] == '-') stored.erase(name);
      at = end + 1;
    }
    stored.erase(inFlight);

    vqIndexedDatabase db;
    TestKey prototype;
    ASSERT_DB_OK(db.Open(data.c_str(), index.c_str(), prototype, kKillOrder, true, true, 0, 1, 'E',
                         'E'));
    if (db.NeedsRebuild(0)) {
      ++rebuilt;
      ASSERT_DB_OK(RebuildTestIndex(&db, index, kKillOrder));
    }
    vqBtree* tree = db.GetIndex(0);
    std::vector<std::string> walked;
    TestKey key;
    TestKey work;
    for (int more = tree->First(&key, false); more; more = tree->Next(&key, &work, false)) {
      if (!walked.empty()) {
        ASSERT_TRUE(CaseInsensitiveLess()(walked.back(), key.Name())) << "walked out of order";
      }
      walked.push_back(key.Name());
      ASSERT_LE(walked.size(), static_cast<size_t>(kNames)) << "a walk that does not end";
    }
    ASSERT_DB_OK(tree->LastError());
    EXPECT_EQ(static_cast<int>(walked.size()), tree->KeyCount());
    const std::set<std::string> held(walked.begin(), walked.end());
    for (const std::string& name : stored) {
      EXPECT_EQ(1, held.count(name)) << name << " was stored but is gone";
      TestRecord record(&db, name);
      EXPECT_TRUE(record.Find() && HoldsRecordOf(&db, record.Address(), name)) << name;
    }
    ASSERT_FALSE(HasFailure());
    // The change in flight when the writer died may have landed or not: take what is there. A
    // delete cut short after freeing the record leaves its key naming a freed block; that name
    // is no longer stored.
    stored.clear();
    for (const std::string& name : held) {
      TestRecord record(&db, name);
      if (record.Find() && HoldsRecordOf(&db, record.Address(), name)) stored.insert(name);
    }
    ASSERT_DB_OK(db.Close());
  }
  RecordProperty("indexes_rebuilt", rebuilt);
}

}  // namespace
