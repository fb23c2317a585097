// A new profile folder: the tree, the log and both stored lists move there, the old folder stays
// as it was; a folder that cannot be made stops the commit after the settings before it.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/banner.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/lists/open_database.h"
#include "app/report.h"
#include "dialogs/preference_commit.h"
#include "preference_test_helper.h"
#include "support/database/indexed_database.h"
#include "support/files/file_utils.h"

namespace {

class ProfileFolderMoveTest : public PreferenceTest {
 protected:
  ProfileFolderMoveTest() {
    app_->enableLogging = 1;
    app_->OpenLog(vqString(app_->logPath));
    app_->prevConnDb = OpenDatabase(*app_, app_->prevConnDbPath, nullptr, 0);
    app_->inviteDb = OpenDatabase(*app_, app_->inviteDbPath, nullptr, 0);
  }

  // Commits `folder` as the profile folder (with a new screen name, to see the steps before it).
  int MoveTo(const std::string& folder) {
    PreferenceValues values = Shown();
    values.profileFolder = folder.c_str();
    values.screenName = "moved";
    values.portText = "2000";
    return Commit(values);
  }

  // Reports `text` and writes the log out.
  std::string LogAfterReporting(const char* text) {
    Report(*app_, 0, text);
    const std::string path = Text(app_->logPath);
    app_->OpenLog(vqString(app_->logPath));  // writes the old object's pieces out
    return ReadWhole(path);
  }

  bool SaveConnection(const char* name) {
    if (!app_->prevConnDb) return false;
    ConnectionRecord entry(app_->prevConnDb.get());
    entry.Set(name, "192.0.2.7", 2000, nullptr);
    return SaveListEntry(entry) == 1;
  }
};

TEST_F(ProfileFolderMoveTest, ANewNestedFolderTakesTheTreeTheLogAndTheLists) {
  const std::string oldBase = Text(app_->baseFolder);
  ASSERT_TRUE(SaveConnection("before"));
  const std::string folder = scratch_.File("new/a/b");

  ASSERT_EQ(MoveTo(folder + "/"), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Text(app_->baseFolder), folder);
  for (const char* part : {"", "/downloads", "/database", "/config", "/log"}) {
    EXPECT_EQ(ModeBits(folder + part), 0700u) << part;
  }
  EXPECT_EQ(ModeBits(scratch_.File("new/a")), 0700u);
  EXPECT_EQ(Text(app_->logPath), folder + "/log/quorin.log");
  EXPECT_EQ(Text(app_->downloadsFolder), folder + "/downloads");
  EXPECT_EQ(Text(app_->bannerPath), folder + "/config/warning.txt");
  EXPECT_EQ(Text(app_->prevConnDbPath).rfind(folder + "/database/", 0), 0u);
  EXPECT_EQ(Text(app_->inviteDbPath).rfind(folder + "/database/", 0), 0u);
  EXPECT_NE(Ini().find("ProfileDirectory=" + folder + "\n"), std::string::npos);
  EXPECT_NE(Ini().find("QuorinPortNumber=2000\n"), std::string::npos);  // steps after the move

  EXPECT_NE(LogAfterReporting("after the move").find("after the move"), std::string::npos);
  ASSERT_TRUE(app_->prevConnDb && app_->inviteDb);
  EXPECT_TRUE(SaveConnection("after"));
  // The old folder is left as it was, its log without the new line.
  EXPECT_TRUE(IsDirectory((oldBase + "/database").c_str()));
  EXPECT_EQ(ReadWhole(oldBase + "/log/quorin.log").find("after the move"), std::string::npos);
}

// The warning banner moves with the folder: the next start reads it from the new one, which
// must hold it, edited in the same Accept or not.
TEST_F(ProfileFolderMoveTest, TheBannerMovesWithTheFolder) {
  const struct {
    const char* name;
    const char* edited;  // null: the banner is not changed in the Accept
  } cases[] = {{"kept", nullptr}, {"edited in the same Accept", "\nEdited on the way\n\n"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app_->SetShared(app_->bannerText, "\nOur own warning\n\n");
    ASSERT_EQ(WriteBanner(*app_), 1);
    const std::string oldBanner = Text(app_->bannerPath);
    const std::string folder = scratch_.File("moved" + std::to_string(n++));
    PreferenceValues values = Shown();
    values.profileFolder = folder.c_str();
    if (c.edited != nullptr) values.banner = c.edited;
    ASSERT_EQ(Commit(values), 1);
    const std::string expected = c.edited != nullptr ? "Edited on the way\n" : "Our own warning\n";
    EXPECT_EQ(Text(app_->bannerPath), folder + "/config/warning.txt");
    EXPECT_EQ(ReadWhole(folder + "/config/warning.txt"), expected);
    EXPECT_EQ(ReadWhole(oldBanner), "Our own warning\n") << "the old folder is left as it was";
    // The next start's read of the banner finds it.
    EXPECT_EQ(LoadBanner(*app_, 0), 1);
    EXPECT_EQ(Text(app_->CopyShared(app_->bannerText)),
              c.edited != nullptr ? c.edited : "\nOur own warning\n\n");
  }
}

TEST_F(ProfileFolderMoveTest, AnExistingFolderIsTakenOverAsItIs) {
  const std::string folder = scratch_.File("existing");
  ASSERT_EQ(MakeDirectoryPath(folder.c_str()), 0);
  WriteWhole(folder + "/note.txt", "mine");
  ASSERT_EQ(MoveTo(folder), 1);
  EXPECT_EQ(Text(app_->baseFolder), folder);
  EXPECT_EQ(ReadWhole(folder + "/note.txt"), "mine");
  EXPECT_TRUE(IsDirectory((folder + "/log").c_str()));
}

TEST_F(ProfileFolderMoveTest, ATildeFolderLiesBelowHome) {
  ASSERT_EQ(MoveTo("~/Q"), 1);
  EXPECT_EQ(Text(app_->baseFolder), scratch_.File("user/Q"));
  EXPECT_NE(Ini().find("ProfileDirectory=" + scratch_.File("user/Q") + "\n"), std::string::npos);
}

TEST_F(ProfileFolderMoveTest, AFolderBelowAFileStopsAfterTheEarlierSteps) {
  WriteWhole(scratch_.File("plain"), "a file");
  const std::string oldBase = Text(app_->baseFolder);
  const std::string oldLog = Text(app_->logPath);

  EXPECT_EQ(MoveTo(scratch_.File("plain/sub")), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot make new profile directory  "});
  EXPECT_EQ(Text(app_->screenName), "moved");  // before the folder: applied and written
  EXPECT_NE(Ini().find("ScreenName=moved\n"), std::string::npos);
  EXPECT_EQ(app_->chatPort.load(), 59152);  // after it: not applied
  EXPECT_EQ(Ini().find("QuorinPortNumber"), std::string::npos);
  EXPECT_EQ(Text(app_->baseFolder), oldBase);
  EXPECT_EQ(Text(app_->logPath), oldLog);
  EXPECT_TRUE(SaveConnection("still works"));
  EXPECT_NE(LogAfterReporting("still logging").find("still logging"), std::string::npos);
}

// Reports of other threads while the folder moves back and forth each land whole in one log.
TEST_F(ProfileFolderMoveTest, ReportsDuringMovesLandWholeInOneLog) {
  const std::string home = Text(app_->baseFolder);
  const std::string folders[] = {scratch_.File("one"), scratch_.File("two")};
  constexpr int kWorkers = 4;
  constexpr int kMoves = 50;
  std::atomic<bool> stop{false};
  std::vector<int> sent(kWorkers, 0);
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kWorkers; ++worker) {
    workers.emplace_back([&, worker] {
      while (!stop.load()) {
        const std::string text =
            "worker " + std::to_string(worker) + " line " + std::to_string(sent[worker]);
        Report(*app_, 1, text.c_str());
        ++sent[worker];
        // A short pause keeps the recorded reports few on a slow machine.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  for (int move = 0; move < kMoves; ++move) {
    PreferenceValues values = Shown();
    values.profileFolder = folders[move % 2].c_str();
    ASSERT_EQ(Commit(values), 1) << move;
  }
  stop = true;
  for (std::thread& worker : workers) worker.join();
  app_->DropLog();

  std::map<std::string, int> seen;
  for (const std::string& folder : {home, folders[0], folders[1]}) {
    std::istringstream log(ReadWhole(folder + "/log/quorin.log"));
    for (std::string line; std::getline(log, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t at = line.find(": worker ");
      if (at != std::string::npos) ++seen[line.substr(at + 2)];
    }
  }
  size_t expected = 0;
  for (int worker = 0; worker < kWorkers; ++worker) {
    for (int line = 0; line < sent[worker]; ++line, ++expected) {
      const std::string text = "worker " + std::to_string(worker) + " line " + std::to_string(line);
      EXPECT_EQ(seen[text], 1) << text;
    }
  }
  EXPECT_EQ(seen.size(), expected);  // no torn or unknown lines
  EXPECT_GT(expected, 0u);
}

}  // namespace
