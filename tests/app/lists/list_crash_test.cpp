// A stored list when the process is killed at a random moment while it saves: a child process
// saves entries and reports each save that returned; the test kills it and checks what the next
// open finds. Rounds run on the same files; some start without an index, so that the kill may
// land in the rebuild.
//
// The seed is printed; QUORIN_LIST_CRASH_SEED repeats a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/lists/open_database.h"
#include "lists_test_helper.h"

namespace {

constexpr int kRounds = 40;
constexpr int kSavesPerRound = 400;  // more than a child manages before it is killed
constexpr int kNames = 24;

struct Value {
  std::string address;
  int port = 0;
  bool operator==(const Value&) const = default;
};

struct Save {
  std::string name;
  Value value;
};

std::vector<Save> PlanRound(uint32_t seed, int round) {
  std::mt19937 rng(seed + static_cast<uint32_t>(round));
  std::vector<Save> saves;
  for (int i = 0; i < kSavesPerRound; ++i) {
    // Each name in one letter case or another: a changed save may come in any case.
    std::string name = "entry" + std::to_string(rng() % kNames);
    if (rng() % 2 == 0) name[0] = 'E';
    saves.push_back({name, {"10." + std::to_string(round) + "." + std::to_string(i % 256) + ".1",
                            round * 1000 + i}});
  }
  return saves;
}

std::string Folded(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The child: opens the list, saves in order, and writes the number of each save that returned.
[[noreturn]] void RunSaver(ListFiles& files, const std::vector<Save>& saves, int report) {
  auto db = files.Open();
  if (!db) _exit(2);
  for (int i = 0; i < static_cast<int>(saves.size()); ++i) {
    if (!SaveConnection(db.get(), saves[i].name, saves[i].value.address, saves[i].value.port)) {
      _exit(3);
    }
    if (write(report, &i, sizeof i) != sizeof i) _exit(4);
  }
  _exit(0);
}

// Runs one round; returns the number of the last save reported, -1 for none.
int KillSaverAfter(ListFiles& files, const std::vector<Save>& saves, int delayMicroseconds,
                   bool* finished) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    ADD_FAILURE() << "pipe";
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    RunSaver(files, saves, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  usleep(static_cast<useconds_t>(delayMicroseconds));
  if (child > 0) kill(child, SIGKILL);
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0) {
  }
  *finished = WIFEXITED(status);
  EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
      << "the saver failed with " << WEXITSTATUS(status);
  int last = -1;
  int number;
  while (read(pipeEnds[0], &number, sizeof number) == sizeof number) last = number;
  close(pipeEnds[0]);
  return last;
}

uint32_t ChooseSeed() {
  if (const char* given = std::getenv("QUORIN_LIST_CRASH_SEED")) {
    return static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device()();
}

TEST(ListCrash, AKilledSaverLosesNoSaveThatReturned) {
  const uint32_t seed = ChooseSeed();
  std::cout << "seed " << seed << " (QUORIN_LIST_CRASH_SEED repeats it)" << std::endl;
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 delays(seed);
  ListFiles files;
  std::map<std::string, std::pair<std::string, Value>> stored;  // folded name -> name, value
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
    const bool withoutIndex = round % 4 == 3;
    if (withoutIndex) std::filesystem::remove(files.IndexPath());
    const std::vector<Save> saves = PlanRound(seed, round);
    // Rounds without an index are killed early, mostly inside the rebuild.
    const int delay = static_cast<int>(delays() % (withoutIndex ? 40000 : 150000));
    bool finished = false;
    const int last = KillSaverAfter(files, saves, delay, &finished);
    for (int i = 0; i <= last; ++i) stored[Folded(saves[i].name)] = {saves[i].name, saves[i].value};
    const Save* inFlight =
        !finished && last + 1 < static_cast<int>(saves.size()) ? &saves[last + 1] : nullptr;

    auto db = files.Open();
    ASSERT_TRUE(db);
    EXPECT_TRUE(IndexAgrees(*db));
    std::map<std::string, Value> listed;
    ConnectionRecord entry(db.get());
    ForEachListEntry(entry, [&listed](DbRecord& record) {
      listed[Folded(reinterpret_cast<const char*>(record.Field(0)))] = {
          reinterpret_cast<const char*>(record.Field(1)),
          static_cast<ConnectionRecord&>(record).GetPort()};
      return true;
    });
    db.reset();
    ExpectAgreement(ReadRawList(files.DataPath(), files.IndexPath(), true));

    const std::string flying = inFlight != nullptr ? Folded(inFlight->name) : std::string();
    for (const auto& [name, value] : listed) {
      auto known = stored.find(name);
      const bool wasInFlight = name == flying && value == inFlight->value;
      if (wasInFlight) {
        stored[name] = {inFlight->name, inFlight->value};
      } else if (known == stored.end()) {
        ADD_FAILURE() << name << " was never saved";
      } else {
        EXPECT_EQ(known->second.second.port, value.port) << name << " lost its last save";
        EXPECT_EQ(known->second.second.address, value.address) << name;
      }
    }
    for (const auto& [name, value] : stored) {
      EXPECT_EQ(1u, listed.count(name)) << value.first << " was lost";
    }
    if (HasFailure()) return;
  }
}

}  // namespace
