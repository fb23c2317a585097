#include "support/platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/platform/monotonic_clock.h"
#include "support/platform/wake_event.h"
#include "tests/common/scratch_folder.h"
#include "tests/common/wait_until.h"

namespace {

// Every case runs twice: with the descriptors that tell of a child's end, and with the slice
// polling that stands in for them where the system has none.
class ChildProcessTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    UseChildEndDescriptors(GetParam());
    baseline_ = ChildProcessesOutstanding();
  }
  void TearDown() override {
    // Every child a case started is reaped by its end (or soon after, by the watcher).
    EXPECT_TRUE(WaitUntil([&] { return ChildProcessesOutstanding() <= baseline_; }));
    UseChildEndDescriptors(true);
  }

  // Starts /bin/sh -c `script` with `args` as its $1, $2 ...
  static vqChildStart StartShell(ChildProcess& child, const std::string& script,
                                 const std::vector<std::string>& args = {}) {
    std::vector<const char*> argv{"/bin/sh", "-c", script.c_str(), "sh"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return child.Start(argv.data());
  }

  // A field of /proc/<pid>/status ("SigIgn", "SigBlk" ...), or "" when it cannot be read.
  static std::string StatusField(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(field + ":", 0) == 0) {
        std::string value = line.substr(field.size() + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        return value;
      }
    }
    return "";
  }

  // True while `pid` exists and has not ended (a zombie has ended).
  static bool Alive(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
  }

  ScratchFolder folder_;
  int baseline_ = 0;
};

TEST_P(ChildProcessTest, ExitStatusAndEndingSignalReachTheWaiter) {
  struct Case {
    const char* script;
    int exitCode;
  };
  const Case cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -TERM $$", kChildSignalBase + SIGTERM},
      {"kill -KILL $$", kChildSignalBase + SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ChildProcess child;
    ASSERT_EQ(StartShell(child, c.script), kChildStarted);
    EXPECT_TRUE(child.Running());
    int exitCode = -99;
    EXPECT_EQ(child.Wait(-1, -1, &exitCode), kChildEnded);
    EXPECT_EQ(exitCode, c.exitCode);
    EXPECT_FALSE(child.Running());
    // A second wait has nothing left to wait for.
    EXPECT_EQ(child.Wait(-1, -1, &exitCode), kChildEnded);
    EXPECT_EQ(exitCode, kChildStatusLost);
  }
}

// No shell reads the arguments: blanks, quotes, $( ), ; and empty texts arrive as they stand.
TEST_P(ChildProcessTest, ArgumentsArriveAsTheyStandAndNoneIsReadAsACommand) {
  const std::string out = folder_.File("args");
  const std::string marker = folder_.File("x");
  const std::vector<std::string> args = {
      "a b; touch " + marker + " $(id)", "", "\"q\"", "'s'", "*", "line\tend", "-n"};
  ChildProcess child;
  std::vector<std::string> all{out};
  all.insert(all.end(), args.begin(), args.end());
  ASSERT_EQ(
      StartShell(child, "out=$1; shift; for a in \"$@\"; do printf '%s|' \"$a\"; done > \"$out\"",
                 all),
      kChildStarted);
  int exitCode = -1;
  ASSERT_EQ(child.Wait(-1, -1, &exitCode), kChildEnded);
  ASSERT_EQ(exitCode, 0);
  std::string expected;
  for (const std::string& arg : args) expected += arg + "|";
  EXPECT_EQ(ReadWhole(out), expected);
  EXPECT_FALSE(PathExists(marker));
}

TEST_P(ChildProcessTest, AProgramThatCannotBeFoundStartsNothing) {
  const std::string plain = folder_.File("not-executable");
  WriteWhole(plain, "#!/bin/sh\nexit 0\n");
  const std::string missing = folder_.File("missing");
  struct Case {
    const char* program;
    vqChildStart result;
  };
  const Case cases[] = {
      {"quorin-no-such-program", kChildNotFound},
      {missing.c_str(), kChildNotFound},
      {plain.c_str(), kChildNotFound},
      {"", kChildStartFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    ChildProcess child;
    const char* argv[] = {c.program, nullptr};
    EXPECT_EQ(child.Start(argv), c.result);
    EXPECT_FALSE(child.Running());
  }
  ChildProcess child;
  EXPECT_EQ(child.Start(nullptr), kChildStartFailed);
  EXPECT_EQ(ChildProcessesOutstanding(), baseline_);
}

TEST_P(ChildProcessTest, ANameWithoutSlashIsLookedUpOnPath) {
  ChildProcess child;
  const char* argv[] = {"sh", "-c", "exit 7", nullptr};
  ASSERT_EQ(child.Start(argv), kChildStarted);
  int exitCode = -1;
  EXPECT_EQ(child.Wait(-1, -1, &exitCode), kChildEnded);
  EXPECT_EQ(exitCode, 7);
}

// The child reads no input of ours, blocks and ignores no signal though we do, and leads its own
// process group.
TEST_P(ChildProcessTest, AChildStartsWithNullInputDefaultSignalsAndItsOwnGroup) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigset_t old;
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction oldTerm {};
  ASSERT_EQ(sigaction(SIGUSR2, &ignore, &oldTerm), 0);

  ChildProcess child;
  const char* argv[] = {"/bin/sleep", "30", nullptr};
  const vqChildStart started = child.Start(argv);

  sigaction(SIGUSR2, &oldTerm, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ASSERT_EQ(started, kChildStarted);
  const int pid = child.Pid();

  char input[256] = {};
  const std::string fd0 = "/proc/" + std::to_string(pid) + "/fd/0";
  const ssize_t n = readlink(fd0.c_str(), input, sizeof input - 1);
  EXPECT_GT(n, 0);
  EXPECT_STREQ(input, "/dev/null");
  EXPECT_EQ(StatusField(pid, "SigBlk"), "0000000000000000");
  // Of the ignored set only the ordinary signals count: the C library's spawn leaves its own two
  // internal real-time signals (32 and 33) ignored, which no program relies on.
  const unsigned long long ignored = std::stoull(StatusField(pid, "SigIgn"), nullptr, 16);
  EXPECT_EQ(ignored & 0x7FFFFFFFull, 0u) << std::hex << ignored;
  EXPECT_EQ(getpgid(pid), pid);

  child.Stop(5000);
  EXPECT_FALSE(child.Running());
  EXPECT_FALSE(Alive(pid));
}

TEST_P(ChildProcessTest, AWaitEndsAtItsBoundAndTheChildRunsOn) {
  ChildProcess child;
  const char* argv[] = {"/bin/sleep", "30", nullptr};
  ASSERT_EQ(child.Start(argv), kChildStarted);
  const int64_t start = MonotonicClockMs();
  EXPECT_EQ(child.Wait(200, -1, nullptr), kChildRunning);
  EXPECT_GE(MonotonicClockMs() - start, 200);
  EXPECT_TRUE(child.Running());
  EXPECT_TRUE(Alive(child.Pid()));
  child.Stop(5000);
}

// A cancelled worker's wake-up descriptor ends the wait at once; the child is the caller's to stop.
TEST_P(ChildProcessTest, TheWakeUpDescriptorEndsAWaitWithoutBound) {
  ChildProcess child;
  const char* argv[] = {"/bin/sleep", "30", nullptr};
  ASSERT_EQ(child.Start(argv), kChildStarted);
  const int wake = OpenWakeEvent();
  ASSERT_GE(wake, 0);
  std::thread canceller([wake] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SignalWakeEvent(wake);
  });
  const int64_t start = MonotonicClockMs();
  EXPECT_EQ(child.Wait(-1, wake, nullptr), kChildWoken);
  EXPECT_LT(MonotonicClockMs() - start, 5000);
  canceller.join();
  EXPECT_TRUE(child.Running());
  child.Stop(5000);
  CloseWakeEvent(wake);
}

// Stop ends what the child started too, and a child that ignores SIGTERM is killed after the grace.
TEST_P(ChildProcessTest, StopEndsTheWholeGroupAndKillsWhatIgnoresTerm) {
  const std::string pidFile = folder_.File("grandchild");
  ChildProcess child;
  ASSERT_EQ(StartShell(child, "/bin/sleep 30 & echo $! > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"; wait",
                       {pidFile}),
            kChildStarted);
  ASSERT_TRUE(WaitUntil([&] { return PathExists(pidFile); }));
  const int grandchild = std::stoi(ReadWhole(pidFile));
  child.Stop(5000);
  EXPECT_FALSE(child.Running());
  EXPECT_TRUE(WaitUntil([&] { return !Alive(grandchild); }));

  ChildProcess stubborn;
  ASSERT_EQ(StartShell(stubborn, "trap '' TERM; echo > \"$1\"; while :; do /bin/sleep 1; done",
                       {folder_.File("ready")}),
            kChildStarted);
  ASSERT_TRUE(WaitUntil([&] { return PathExists(folder_.File("ready")); }));
  const int pid = stubborn.Pid();
  const int64_t start = MonotonicClockMs();
  stubborn.Stop(200);
  EXPECT_LT(MonotonicClockMs() - start, 5000);
  EXPECT_FALSE(stubborn.Running());
  EXPECT_FALSE(Alive(pid));
}

// A child nobody waits for is reaped by the watcher once it ends, whether handed over or dropped.
TEST_P(ChildProcessTest, AChildLeftBehindIsReapedWhenItEnds) {
  {
    ChildProcess dropped;
    ASSERT_EQ(StartShell(dropped, "/bin/sleep 0.2"), kChildStarted);
    ChildProcess moved;
    ASSERT_EQ(StartShell(moved, "exit 0"), kChildStarted);
    ChildProcess target(std::move(moved));
    EXPECT_FALSE(moved.Running());
    EXPECT_TRUE(target.Running());
    ChildProcess overwritten;
    ASSERT_EQ(StartShell(overwritten, "exit 0"), kChildStarted);
    overwritten = std::move(target);  // the child it held goes to the watcher
    EXPECT_EQ(ChildProcessesOutstanding(), baseline_ + 3);
  }
  EXPECT_TRUE(WaitUntil([&] { return ChildProcessesOutstanding() == baseline_; }));
}

// The outcome comes once: the exit code within the bound, or "still running" when the bound passes.
TEST_P(ChildProcessTest, TheWatcherTellsTheOutcomeOnce) {
  struct Seen {
    std::mutex lock;
    std::vector<ChildOutcome> outcomes;
  };
  auto quick = std::make_shared<Seen>();
  auto slow = std::make_shared<Seen>();
  ChildProcess ends;
  ASSERT_EQ(StartShell(ends, "exit 5"), kChildStarted);
  WatchChildProcess(std::move(ends), 20000, [quick](const ChildOutcome& outcome) {
    std::lock_guard<std::mutex> hold(quick->lock);
    quick->outcomes.push_back(outcome);
  });
  ChildProcess lingers;
  ASSERT_EQ(StartShell(lingers, "/bin/sleep 1"), kChildStarted);
  WatchChildProcess(std::move(lingers), 100, [slow](const ChildOutcome& outcome) {
    std::lock_guard<std::mutex> hold(slow->lock);
    slow->outcomes.push_back(outcome);
  });
  auto count = [](Seen& seen) {
    std::lock_guard<std::mutex> hold(seen.lock);
    return seen.outcomes.size();
  };
  ASSERT_TRUE(WaitUntil([&] { return count(*quick) == 1 && count(*slow) == 1; }));
  // The slow child ends after its bound: it is reaped, and no second outcome follows.
  ASSERT_TRUE(WaitUntil([&] { return ChildProcessesOutstanding() == baseline_; }));
  EXPECT_EQ(count(*quick), 1u);
  EXPECT_EQ(count(*slow), 1u);
  EXPECT_TRUE(quick->outcomes[0].ended);
  EXPECT_EQ(quick->outcomes[0].exitCode, 5);
  EXPECT_FALSE(slow->outcomes[0].ended);

  ChildProcess none;
  bool called = false;
  WatchChildProcess(std::move(none), 100, [&](const ChildOutcome& outcome) {
    called = outcome.ended && outcome.exitCode == kChildStatusLost;
  });
  EXPECT_TRUE(called);
}

// Many children watched at once, started from several threads: each outcome is its own child's.
TEST_P(ChildProcessTest, ManyWatchedChildrenEachReportTheirOwnCode) {
  constexpr int kChildren = 24;
  std::mutex lock;
  std::vector<int> codes(kChildren, -1);
  std::atomic<int> told{0};
  std::vector<std::thread> starters;
  for (int t = 0; t < 4; ++t) {
    starters.emplace_back([&, t] {
      for (int i = t; i < kChildren; i += 4) {
        ChildProcess child;
        const std::string script =
            "/bin/sleep 0.0" + std::to_string(i % 10) + "; exit " + std::to_string(i);
        if (StartShell(child, script) != kChildStarted) continue;
        WatchChildProcess(std::move(child), 20000, [&, i](const ChildOutcome& outcome) {
          std::lock_guard<std::mutex> hold(lock);
          codes[i] = outcome.ended ? outcome.exitCode : -2;
          told.fetch_add(1);
        });
      }
    });
  }
  for (std::thread& starter : starters) starter.join();
  ASSERT_TRUE(WaitUntil([&] { return told.load() == kChildren; }));
  std::lock_guard<std::mutex> hold(lock);
  for (int i = 0; i < kChildren; ++i) EXPECT_EQ(codes[i], i) << "child " << i;
}

INSTANTIATE_TEST_SUITE_P(EndDescriptors, ChildProcessTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "EndDescriptor" : "Polling";
                         });

}  // namespace
