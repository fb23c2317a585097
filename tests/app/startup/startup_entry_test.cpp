// The program's own entry: the process's environment, executable and working folder in, the
// program's AppGlobals and print settings out; and a start that cannot allocate its AppGlobals.
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "startup_fixture.h"
#include "support/platform/executable_path.h"
#include "tests/common/sanitized_build.h"

// Outside the sanitizer builds (which bring their own allocator), the test program's allocator can
// be told to refuse one allocation of a given size.
namespace {
std::atomic<size_t> refusedSize{0};
}  // namespace

#ifndef QUORIN_SANITIZED_BUILD
// The compiler cannot see that these two replace the allocator together.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  size_t expected = size;
  if (size != 0 && refusedSize.compare_exchange_strong(expected, 0)) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
#endif

namespace {

namespace fs = std::filesystem;

// Sets or unsets environment variables for one test and puts the old values back.
class ProcessEnvironmentChange {
 public:
  ~ProcessEnvironmentChange() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    Save(name);
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

 private:
  void Save(const std::string& name) {
    for (const auto& entry : saved_) {
      if (entry.first == name) return;
    }
    const char* value = getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ProgramEntryTest : public StartupTest {
 protected:
  ProgramEntryTest() {
    process_.Set("HOME", At("home"));
    for (const char* name : {"XDG_CONFIG_HOME", "QUORIN", "HOMESHARE", "HOMEDRIVE", "HOMEPATH"}) {
      process_.Set(name, std::nullopt);
    }
  }
  ~ProgramEntryTest() override {
    delete gAppGlobals;
    *gPrintSettings = PrintSettings();
  }
  ProcessEnvironmentChange process_;
};

TEST_F(ProgramEntryTest, TakesItsInputsFromTheProcessAndFillsTheProgramsGlobals) {
  WriteWhole(At("start/mine.ini"), "ScreenName=Lin\nmswpFontSize=13\n");
  process_.Set("QUORIN", "mine.ini");
  fs::current_path(At("start"));
  const std::vector<const char*> argv = {"quorin", nullptr};

  AppGlobals* app = InitApplication(1, argv.data());
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app, gAppGlobals);
  EXPECT_EQ(Text(app->iniPath), At("start/mine.ini"));
  EXPECT_EQ(Text(app->screenName), "Lin");
  EXPECT_EQ(gPrintSettings->fontSize, 13);
  EXPECT_EQ(Text(app->appDataFolder), AppData());
  // The program's folder is this test program's.
  const std::string programFolder = fs::path(ReadExecutablePath()).parent_path().string();
  EXPECT_EQ(Text(app->programFolder), programFolder);
  EXPECT_EQ(fs::current_path().string(), programFolder);
  EXPECT_NE(app->prevConnDb, nullptr);
}

TEST_F(ProgramEntryTest, AnAppGlobalsThatCannotBeAllocatedEndsStartUpBeforeAnythingChanges) {
#ifdef QUORIN_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizer's allocator cannot be told to refuse";
#else
  fs::current_path(At("start"));
  const std::vector<const char*> argv = {"quorin", nullptr};

  refusedSize = sizeof(AppGlobals);
  EXPECT_EQ(InitApplication(1, argv.data()), nullptr);
  EXPECT_EQ(refusedSize.load(), 0u) << "no allocation was refused";
  EXPECT_EQ(gAppGlobals, nullptr);

  refusedSize = sizeof(AppGlobals);
  EXPECT_EQ(Start(), nullptr);
  EXPECT_EQ(refusedSize.load(), 0u);

  EXPECT_TRUE(fs::is_empty(At("home")));
  EXPECT_EQ(fs::current_path().string(), At("start"));
#endif
}

}  // namespace
