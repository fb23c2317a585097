/*
 * Builds the application state a preference test starts from and drives its commits to their
 * outcome. Message box texts go to one list for the whole process, guarded by a lock and emptied
 * whenever a fixture is constructed. A commit starts on the calling thread, which then runs the
 * posted wakes until the callback has stored a result.
 */
#include "preference_test_helper.h"

#include <mutex>

#include "app/credential_files.h"
#include "app/folders.h"
#include "dialogs/preference_commit.h"
#include "support/files/file_utils.h"
#include "support/files/message_box.h"
#include "tests/common/std_text.h"
#include "tests/common/wait_until.h"

namespace {

std::mutex gBoxLock;
std::vector<std::string> gBoxes;

void RecordBox(const char* text) {
  std::lock_guard<std::mutex> hold(gBoxLock);
  gBoxes.emplace_back(text);
}

}  // namespace

PreferenceTest::PreferenceTest() : app_(std::make_unique<AppGlobals>()) {
  ClearBoxes();
  vqMessageBox::SetHandler(RecordBox);
  AppGlobals& app = *app_;
  app.SetDefaults();
  app.appDataFolder = scratch_.File("appdata").c_str();
  EXPECT_EQ(MakeDirectoryPath(app.appDataFolder.c_str()), 0);
  app.iniPath = scratch_.File("appdata/quorin.ini").c_str();
  SetCredentialPaths(app);
  WriteWhole(IniPath(), "");
  app.SetBaseFolder(vqString(scratch_.File("home").c_str()));
  EXPECT_EQ(MakeDirectoryPath(app.baseFolder.c_str()), 0);
  CreateFolders(app);
  app.BuildFilePaths();
  app.windows = &windows_;
  app.statusOutputEnabled = 1;
  EXPECT_EQ(MakeDirectoryPath(scratch_.File("user").c_str()), 0);
  environment_.Set("HOME", scratch_.File("user"));
}

PreferenceTest::~PreferenceTest() {
  // The application goes first, so a box shown during its teardown is still recorded.
  app_.reset();
  vqMessageBox::SetHandler(nullptr);
}

std::vector<std::string> PreferenceTest::Boxes() {
  std::lock_guard<std::mutex> hold(gBoxLock);
  return gBoxes;
}

void PreferenceTest::ClearBoxes() {
  std::lock_guard<std::mutex> hold(gBoxLock);
  gBoxes.clear();
}

int PreferenceTest::Commit(const PreferenceValues& values) {
  // Stands for no outcome yet: the wait below ends once the callback stores 0 or more.
  int applied = -1;
  if (!StartPreferenceCommit(*app_, values, environment_, rewriter_,
                             [&applied](int result) { applied = result; })) {
    return 0;
  }
  EXPECT_TRUE(WaitUntil([&] {
    poster_.RunWakes();
    return applied >= 0;
  }));
  return applied;
}
