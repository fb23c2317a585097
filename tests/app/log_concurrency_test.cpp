#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/report.h"
#include "support/platform/sys_file_calls.h"
#include "tests/app/report_fixture.h"

namespace {

constexpr int kThreads = 8;
constexpr int kReportsPerThread = 500;

std::string ReportText(int thread, int report) {
  return "thread " + std::to_string(thread) + " report " + std::to_string(report);
}

// The log's lines after the creation line; fails the test on any line that is not a whole report
// or comes twice. Returns the (thread, report) pairs found.
std::set<std::pair<int, int>> WholeReports(const std::string& log) {
  std::set<std::pair<int, int>> seen;
  const std::string creation = kCreationLine;
  EXPECT_EQ(log.compare(0, creation.size(), creation), 0);
  size_t at = creation.size();
  while (at < log.size()) {
    EXPECT_EQ(log.compare(at, 2, "\r\n"), 0) << "at " << at;
    const size_t end = log.find("\r\n", at + 2);
    const std::string line = log.substr(at + 2, (end == std::string::npos ? log.size() : end) -
                                                    (at + 2));
    int thread = -1;
    int report = -1;
    char rest = 0;
    const int parsed = sscanf(line.c_str(), "Dec 09 10:16:24: thread %d report %d%c", &thread,
                              &report, &rest);
    if (parsed != 2 || line != kStamp + ReportText(thread, report)) {
      ADD_FAILURE() << "not a whole report: '" << line << "'";
    } else {
      EXPECT_TRUE(seen.emplace(thread, report).second) << "twice: " << line;
    }
    if (end == std::string::npos) break;
    at = end;
  }
  return seen;
}

class LogConcurrencyTest : public ::testing::Test, public ReportFixture {
 protected:
  LogConcurrencyTest() { app.windows = nullptr; }  // the log is what is checked
};

TEST_F(LogConcurrencyTest, EveryReportThatReturnedSurvivesTheProcessBeingKilled) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OpenLog();
    for (int i = 0; i < 100; ++i) Report(app, 1, ReportText(0, i).c_str());
    raise(SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(WholeReports(ReadWhole(scratch.File("quorin.log"))).size(), 100u);
}

TEST_F(LogConcurrencyTest, ReportsOfManyThreadsEachReachTheLogWhole) {
  OpenLog();
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t] {
      for (int i = 0; i < kReportsPerThread; ++i) Report(app, 1, ReportText(t, i).c_str());
    });
  }
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(WholeReports(LogText()).size(), static_cast<size_t>(kThreads * kReportsPerThread));
}

TEST_F(LogConcurrencyTest, ReopeningAndClosingTheLogUnderWritersLosesNoLineWhole) {
  OpenLog();
  std::atomic<bool> go{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([this, t, &go] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kReportsPerThread; ++i) Report(app, 1, ReportText(t, i).c_str());
    });
  }
  std::thread changer([this, &go] {
    go = true;
    for (int i = 0; i < 200; ++i) {
      if (i % 2 == 0) {
        app.CloseDatabases();
      } else {
        app.OpenLog(app.logPath);
      }
    }
  });
  changer.join();
  for (std::thread& writer : writers) writer.join();
  // Reports made while no log was held are missing; every line there is whole and once.
  const size_t kept = WholeReports(LogText()).size();
  EXPECT_LE(kept, static_cast<size_t>(kThreads * kReportsPerThread));
  // With the log held again, reports land as before.
  app.OpenLog(app.logPath);
  Report(app, 1, ReportText(99, 0).c_str());
  EXPECT_EQ(WholeReports(LogText()).count({99, 0}), 1u);
}

// A second instance of the program with logging on writes the same log: its own AppGlobals and
// LogFile on the one path. Reports taking turns (A1, B1, A2 ...) must all stay.
TEST_F(LogConcurrencyTest, TwoLogsOnOnePathKeepEveryReportOfBoth) {
  OpenLog();
  ReportFixture second;
  second.app.windows = nullptr;
  second.app.OpenLog(app.logPath);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(Report(app, 1, ReportText(0, i).c_str()), 1);
    ASSERT_EQ(Report(second.app, 1, ReportText(1, i).c_str()), 1);
  }
  EXPECT_EQ(WholeReports(LogText()).size(), 100u);
}

// Two processes writing one log at the same time: every report of each reaches it whole.
TEST_F(LogConcurrencyTest, TwoProcessesOnOneLogKeepEveryReportWhole) {
  constexpr int kReportsPerProcess = 400;
  OpenLog();  // made here, so that its first line comes first
  app.DropLog();
  const std::string path = scratch.File("quorin.log");
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      int failed = 0;
      {  // the instance's own scratch folder goes before _exit, which runs no destructor
        ReportFixture instance;
        instance.app.windows = nullptr;
        instance.app.OpenLog(vqString(path.c_str()));
        for (int i = 0; i < kReportsPerProcess; ++i) {
          if (Report(instance.app, 1, ReportText(p, i).c_str()) != 1) ++failed;
        }
      }
      _exit(failed == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(WholeReports(ReadWhole(path)).size(), static_cast<size_t>(2 * kReportsPerProcess));
}

// The first start of two instances at once, made certain: the instance that makes the log is
// stopped at its first write while another instance opens the same path and reports three times.
// The log is born whole all the same: its creation line first, and every report on a line of its
// own (never the creation line glued onto the end of another instance's report).
class FirstWriteHold {
 public:
  explicit FirstWriteHold(std::function<void()> meanwhile) {
    meanwhile_ = std::move(meanwhile);
    fired_ = false;
    calls_ = SysFileRealCalls();
    calls_.write = &Write;
    previous_ = SysFileSetCalls(&calls_);
  }
  ~FirstWriteHold() { SysFileSetCalls(previous_); }
  FirstWriteHold(const FirstWriteHold&) = delete;
  FirstWriteHold& operator=(const FirstWriteHold&) = delete;

  static bool Fired() { return fired_; }

 private:
  static int64_t Write(int fd, const void* buffer, size_t length) {
    if (!fired_) {
      fired_ = true;  // before: what runs meanwhile writes through here too
      meanwhile_();
    }
    return SysFileRealCalls().write(fd, buffer, length);
  }

  static inline std::function<void()> meanwhile_;
  static inline bool fired_ = false;
  SysFileCalls calls_{};
  const SysFileCalls* previous_ = nullptr;
};

TEST_F(LogConcurrencyTest, ALogTwoInstancesStartAtOnceIsBornWhole) {
  const std::string path = scratch.File("quorin.log");
  ReportFixture other;
  other.app.windows = nullptr;
  {
    FirstWriteHold hold([&] {
      other.app.OpenLog(vqString(path.c_str()));
      for (int i = 0; i < 3; ++i) ASSERT_EQ(Report(other.app, 1, ReportText(1, i).c_str()), 1);
    });
    OpenLog();
    ASSERT_TRUE(FirstWriteHold::Fired());
  }
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Report(app, 1, ReportText(0, i).c_str()), 1);
  const std::string log = ReadWhole(path);
  EXPECT_EQ(WholeReports(log).size(), 6u) << log;
  EXPECT_EQ(log.find(kCreationLine, 1), std::string::npos) << log;
}

// The same race between two processes, each the first of its run: whichever makes the log, it
// starts with one creation line and holds every report of both whole.
TEST_F(LogConcurrencyTest, TwoProcessesStartingOnANewLogBothKeepEveryReportWhole) {
  constexpr int kRuns = 20;
  constexpr int kReportsPerProcess = 20;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    const std::string path = scratch.File("run" + std::to_string(run) + ".log");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
      children[p] = fork();
      ASSERT_GE(children[p], 0);
      if (children[p] == 0) {
        close(ready[1]);
        char go = 0;
        // Both start when the parent closes the pipe, so that they open the log together.
        (void)!read(ready[0], &go, 1);
        int failed = 0;
        {
          ReportFixture instance;
          instance.app.windows = nullptr;
          instance.app.OpenLog(vqString(path.c_str()));
          for (int i = 0; i < kReportsPerProcess; ++i) {
            if (Report(instance.app, 1, ReportText(p, i).c_str()) != 1) ++failed;
          }
        }
        _exit(failed == 0 ? 0 : 1);
      }
    }
    close(ready[0]);
    close(ready[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string log = ReadWhole(path);
    EXPECT_EQ(WholeReports(log).size(), static_cast<size_t>(2 * kReportsPerProcess)) << log;
  }
}

}  // namespace
