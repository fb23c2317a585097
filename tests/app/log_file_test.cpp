#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "app/report.h"
#include "support/platform/sys_file_calls.h"
#include "tests/app/report_fixture.h"
#include "tests/common/faulty_system.h"

namespace {

namespace fs = std::filesystem;

std::string Logged(const std::string& text) { return "\r\n" + Stamped(text); }

class LogFileTest : public ::testing::Test, public ReportFixture {};

TEST_F(LogFileTest, ANewLogStartsWithItsCreationLineAndReportsFollowOnNewLines) {
  OpenLog();
  EXPECT_EQ(LogText(), kCreationLine);  // no line end until the first report
  struct stat status {};
  ASSERT_EQ(stat(LogPath().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  Report(app, 0, "first");
  Report(app, 0, "second", "third");
  EXPECT_EQ(LogText(), std::string(kCreationLine) + Logged("first") + Logged("second") + "\r\n" +
                           Stamped("third"));
}

TEST_F(LogFileTest, AnExistingLogIsAppendedToWithoutASecondCreationLine) {
  WriteWhole(scratch.File("quorin.log"), "older contents");
  OpenLog();
  EXPECT_EQ(LogText(), "older contents");
  Report(app, 1, "next");
  // Opening again (the preferences applied) keeps appending to the same file.
  OpenLog();
  Report(app, 1, "after reopening");
  EXPECT_EQ(LogText(), "older contents" + Logged("next") + Logged("after reopening"));
}

// The log removed while it is open (another instance whose first write of a new log failed takes
// its file away again): the next report makes a new log, with its creation line, instead of
// going into the removed file where nobody would see it.
TEST_F(LogFileTest, ALogRemovedWhileOpenIsMadeAgainByTheNextReport) {
  OpenLog();
  Report(app, 0, "one");
  ASSERT_EQ(unlink(LogPath().c_str()), 0);
  Report(app, 0, "two");
  EXPECT_EQ(LogText(), std::string(kCreationLine) + Logged("two"));
  EXPECT_EQ(StatusLines(), (std::vector<std::string>{Stamped("one"), Stamped("two")}));
}

TEST_F(LogFileTest, SlotCountsBelowOneActAsOne) {
  for (int slots : {0, -3}) {
    SCOPED_TRACE(slots);
    app.logCacheSlots = slots;
    OpenLog("slots" + std::to_string(-slots) + ".log");
    EXPECT_EQ(LogWrite(app, 0, "a"), 1);
    EXPECT_EQ(LogWrite(app, 0, "b", "c"), 1);
    EXPECT_EQ(LogText(), std::string(kCreationLine) + "\r\na\r\nbc");
  }
}

TEST_F(LogFileTest, SeveralSlotsKeepTheOrderOfTheReports) {
  app.logCacheSlots = 4;
  app.logNoFlush = 1;  // pieces stay in the cache until a slot is needed or the log closes
  OpenLog();
  for (int i = 0; i < 10; ++i) LogWrite(app, 0, std::to_string(i).c_str());
  app.DropLog();
  EXPECT_EQ(LogText(), std::string(kCreationLine) + "\r\n0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
}

TEST_F(LogFileTest, ALogInAMissingFolderIsToldOnceAndStartsWhenTheFolderAppears) {
  const std::string folder = scratch.File("log");
  app.OpenLog(vqString((folder + "/quorin.log").c_str()));
  ASSERT_NE(app.logFile, nullptr);  // the object exists without its file
  EXPECT_EQ(app.logFile->Write("x", 1), 0);

  EXPECT_EQ(Report(app, 1, "lost"), 1);
  EXPECT_EQ(Report(app, 1, "lost too"), 1);
  const std::string notice = Stamped("Cannot write to log file " + folder + "/quorin.log");
  EXPECT_EQ(StatusLines(),
            (std::vector<std::string>{Stamped("lost"), notice, Stamped("lost too")}));
  EXPECT_EQ(windows.CallsOf(RecordingWindows::Kind::kStatusLine)[1].a, 1);

  fs::create_directory(folder);
  Report(app, 1, "kept");
  EXPECT_EQ(LogText(), std::string(kCreationLine) + Logged("kept"));
}

TEST_F(LogFileTest, AWriteBackRefusedWhileClosedStopsOnlyUntilTheFileOpensAgain) {
  const std::string folder = scratch.File("log");
  app.OpenLog(vqString((folder + "/quorin.log").c_str()));
  // The cache asked to write while no file was open: the log refuses and stops write-back.
  EXPECT_FALSE(app.logFile->WriteBlock(reinterpret_cast<const uint8_t*>("x"), 1, kLogWriteKey));
  EXPECT_FALSE(app.logFile->WriteOk());
  fs::create_directory(folder);
  EXPECT_EQ(LogWrite(app, 0, "back"), 1);
  EXPECT_TRUE(app.logFile->WriteOk());
  EXPECT_EQ(LogText(), std::string(kCreationLine) + "\r\nback");
}

// A file layer that counts writes and syncs, and refuses writes with ENOSPC while `full` is set.
std::atomic<int> gWrites{0};
std::atomic<int> gSyncs{0};
std::atomic<bool> gFull{false};

const SysFileCalls kCountingCalls = {
    [](int fd, void* buffer, size_t length) { return SysFileRealCalls().read(fd, buffer, length); },
    [](int fd, const void* buffer, size_t length) -> int64_t {
      ++gWrites;
      if (gFull) {
        errno = ENOSPC;
        return -1;
      }
      return SysFileRealCalls().write(fd, buffer, length);
    },
    [](int fd) {
      ++gSyncs;
      return SysFileRealCalls().fsync(fd);
    },
    [](int fd) { return SysFileRealCalls().close(fd); },
};

class LogFileCallsTest : public LogFileTest {
 protected:
  void SetUp() override {
    gWrites = 0;
    gSyncs = 0;
    gFull = false;
    SysFileSetCalls(&kCountingCalls);
  }
  void TearDown() override { SysFileSetCalls(nullptr); }
};

TEST_F(LogFileCallsTest, EachReportIsOneWriteAndNoSync) {
  OpenLog();  // a new log's name is synced into its folder once
  gWrites = 0;
  gSyncs = 0;
  Report(app, 0, "one", "two", "three");
  Report(app, 0, "four");
  LogWrite(app, 0, "five", "six", "seven");
  EXPECT_EQ(gWrites.load(), 3);
  EXPECT_EQ(gSyncs.load(), 0);
  // Closing the log forces it to the disk once.
  app.DropLog();
  EXPECT_EQ(gSyncs.load(), 1);
}

// Reports made while the disk is full wait, in the order made, and are written whole once space
// comes back, before the next one.
TEST_F(LogFileCallsTest, ReportsMadeWhileTheDiskIsFullAreWrittenWhenSpaceComesBack) {
  OpenLog();
  EXPECT_EQ(LogWrite(app, 1, "before"), 1);
  gFull = true;
  for (const char* report : {"one", "two", "three", "four", "five"}) {
    EXPECT_EQ(LogWrite(app, 1, report), 0) << report;
  }
  EXPECT_EQ(StatusLines(), std::vector<std::string>{
                               Stamped("Cannot write to log file " + LogPath())});
  gFull = false;
  EXPECT_EQ(LogWrite(app, 1, "after"), 1);
  EXPECT_EQ(LogText(), std::string(kCreationLine) +
                           "\r\nbefore\r\none\r\ntwo\r\nthree\r\nfour\r\nfive\r\nafter");
  // A new failure after that success is told again.
  gFull = true;
  EXPECT_EQ(LogWrite(app, 1, "again"), 0);
  EXPECT_EQ(StatusLines().size(), 2u);
}

// Beyond the bound of what is held, reports are counted instead, and one line in their place
// says how many are missing; what was held before them is written whole.
TEST_F(LogFileCallsTest, ReportsBeyondTheHeldBoundAreCountedInOneLine) {
  OpenLog();
  gFull = true;
  const std::string text(1000, 'x');
  const size_t piece = text.size() + 2;  // behind its line end
  // One waits in the cache's slot, the others in the held pieces up to the bound.
  const size_t held = 1 + kLogHeldBytesMax / piece;
  const size_t lost = 4;
  for (size_t i = 0; i < held + lost; ++i) EXPECT_EQ(LogWrite(app, 1, text.c_str()), 0);
  gFull = false;
  EXPECT_EQ(LogWrite(app, 1, "after"), 1);
  std::string expected(kCreationLine);
  for (size_t i = 0; i < held; ++i) expected += "\r\n" + text;
  expected += "\r\n" + Stamped("4 reports lost here while the log could not be written");
  expected += "\r\nafter";
  EXPECT_EQ(LogText(), expected);
}

// A disk that fills in the middle of a report: the system takes the first bytes of the write and
// refuses the rest. The log's end is put back where it was, so each report is later written
// whole once, with no fragment before it, and the reports around it stay as they were.
TEST_F(LogFileTest, AReportCutShortByAFullDiskLeavesNoFragment) {
  OpenLog();
  EXPECT_EQ(LogWrite(app, 1, "before"), 1);
  const std::string whole = std::string(kCreationLine) + "\r\nbefore";
  std::string waiting;
  for (const int64_t taken : {0, 1, 7, 20}) {
    SCOPED_TRACE(taken);
    const std::string report = "Initiating connection " + std::to_string(taken);
    {
      FaultySystem full;
      FaultySystem::writeBudget = taken;
      // The report waits; the writes of those before it are cut back as well.
      EXPECT_EQ(LogWrite(app, 1, report.c_str()), 0);
      EXPECT_EQ(LogText(), whole);
    }
    EXPECT_EQ(LogText(), whole);
    waiting += "\r\n" + report;
  }
  // Space is back: the waiting reports go whole, in order, then the next one.
  EXPECT_EQ(LogWrite(app, 1, "after"), 1);
  EXPECT_EQ(LogText(), whole + waiting + "\r\nafter");
  // The notice of the failure was given once, as before.
  EXPECT_EQ(StatusLines(), std::vector<std::string>{
                               Stamped("Cannot write to log file " + LogPath())});
}

}  // namespace
