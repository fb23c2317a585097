// Which keys apply depending on other keys: the remember gates and the base folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/config_keys.h"
#include "tests/app/config_test_helper.h"

namespace {

// The frame and view keys stand before the flags that gate them: the order in the file does not
// matter.
const std::string kGatedKeys =
    "MainFrameWidth=800\nMainFrameHeight=600\nMainFrameXPosition=10\nMainFrameYPosition=20\n"
    "SplitterPosition=300\nViewStatusWindow=FALSE\nViewRowLabels=TRUE\nViewColLabels=FALSE\n"
    "ViewToolBar=FALSE\n";

// The view keys need only RememberProgramSettings, while the frame and splitter keys need both
// flags. TRUE turns a flag on in whatever case, but "yes" and "1" leave the gate shut, just as a
// missing key does.
TEST(ConfigOrderTest, RememberFlagsGateTheViewAndFrameKeys) {
  const struct {
    const char* flags;
    bool views;
    bool frame;
  } cases[] = {
      {"RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\n", true, true},
      {"RememberProgramSettings=true\nRememberFrameSize=True\n", true, true},
      {"RememberProgramSettings=TRUE\n", true, false},
      {"RememberProgramSettings=TRUE\nRememberFrameSize=yes\n", true, false},
      {"RememberFrameSize=TRUE\n", false, false},
      {"RememberProgramSettings=1\nRememberFrameSize=TRUE\n", false, false},
      {"", false, false},
  };
  for (const auto& row : cases) {
    // A fresh folder and program state for each row, so that values one row applied cannot pass
    // for the result of the next.
    ScratchFolder scratch;
    ConfiguredApp configured(scratch);
    configured.Apply(kGatedKeys + row.flags);
    const AppGlobals& app = configured.app();
    SCOPED_TRACE(row.flags);
    // Each gated value in the file differs from its default, so an applied key and an ignored one
    // cannot give the same number. With RememberProgramSettings alone, the view values become 0, 1
    // and 0 while the width stays at 550.
    EXPECT_EQ(app.viewStatusWindow.load(), row.views ? 0 : 1);
    EXPECT_EQ(app.viewRowLabels.load(), row.views ? 1 : 0);
    EXPECT_EQ(app.viewColLabels.load(), row.views ? 0 : 1);
    EXPECT_EQ(app.frameWidth.load(), row.frame ? 800 : 550);
    EXPECT_EQ(app.frameHeight.load(), row.frame ? 600 : 475);
    EXPECT_EQ(app.frameX.load(), row.frame ? 10 : 0);
    EXPECT_EQ(app.frameY.load(), row.frame ? 20 : 0);
    EXPECT_EQ(app.splitterPosition.load(), row.frame ? 300 : 150);
    // Not gated.
    EXPECT_EQ(app.viewToolBar.load(), 0);
  }
}

TEST(ConfigOrderTest, AbsentFramePositionIsZeroWhenGated) {
  ScratchFolder scratch;
  ConfiguredApp configured(scratch);
  // A value set beforehand tells the two cases apart: with both gates open, the absent x key
  // writes 0 over the 33 rather than leaving it, and the y key that is there gives 5.
  configured.app().frameX = 33;
  configured.Apply("RememberProgramSettings=TRUE\nRememberFrameSize=TRUE\nMainFrameYPosition=5\n");
  EXPECT_EQ(configured.app().frameX.load(), 0);
  EXPECT_EQ(configured.app().frameY.load(), 5);
}

// The base folder moves first; the paths built from it follow, except one its own key names.
TEST(ConfigOrderTest, ProfileDirectoryMovesTheTreeAndExplicitPathsWin) {
  ScratchFolder scratch;
  ConfiguredApp configured(scratch);
  // The explicit path comes before the folder key, so applying the lines simply in file order
  // could let the moved base overwrite it.
  configured.Apply(
      "PreviousConnectionsDB=@/lists/connections.ihd\n"
      "ProfileDirectory=@/moved\n");
  const AppGlobals& app = configured.app();
  const std::string moved = scratch.File("moved");
  EXPECT_EQ(Text(app.baseFolder), moved);
  EXPECT_EQ(Text(app.prevConnDbPath), scratch.File("lists/connections.ihd"));
  EXPECT_EQ(Text(app.inviteDbPath), moved + "/database/maillist_db.ihx");
  EXPECT_EQ(Text(app.logPath), moved + "/log/quorin.log");
  EXPECT_EQ(Text(app.bannerPath), moved + "/config/warning.txt");
  // The upload folder has no subfolder of its own: without an upload_dir key it is the base folder
  // itself.
  EXPECT_EQ(Text(app.uploadDir), moved);
  for (const char* folder : {"downloads", "database", "log", "config"}) {
    EXPECT_TRUE(std::filesystem::is_directory(moved + "/" + folder)) << folder;
  }
  // ConfiguredApp sets home as the base at first. Its absence here shows that the tree is made
  // only after the final base is known, with no empty copy left below the first one.
  EXPECT_FALSE(std::filesystem::exists(configured.home()));
}

// A base folder that cannot be made gives way to the application-data folder, and the paths
// built after it follow it there.
TEST(ConfigOrderTest, AProfileDirectoryThatCannotBeMadeMovesTheTreeToTheAppDataFolder) {
  ScratchFolder scratch;
  // A path that runs through an ordinary file cannot become a folder for any user, root included,
  // so the failure does not depend on the account that runs the test.
  WriteWhole(scratch.File("blocker"), "a file, not a folder");
  ConfiguredApp configured(scratch);
  configured.Apply("ProfileDirectory=@/blocker/quorin\n");
  const AppGlobals& app = configured.app();
  const std::string appData = scratch.File("appdata");
  EXPECT_EQ(Text(app.baseFolder), appData);
  EXPECT_EQ(Text(app.prevConnDbPath), appData + "/database/prevconn_db.ihd");
  EXPECT_EQ(Text(app.logPath), appData + "/log/quorin.log");
  EXPECT_EQ(Text(app.uploadDir), appData);
  EXPECT_TRUE(std::filesystem::is_directory(appData + "/config"));
}

// The texts are compared exactly, so a slash kept from the end of "@/moved/" would fail here.
TEST(ConfigOrderTest, AProfileDirectoryWithATrailingSeparatorIsMadeWithoutIt) {
  ScratchFolder scratch;
  ConfiguredApp configured(scratch);
  configured.Apply("ProfileDirectory=@/moved/\n");
  EXPECT_EQ(Text(configured.app().baseFolder), scratch.File("moved"));
  EXPECT_EQ(Text(configured.app().uploadDir), scratch.File("moved"));
  EXPECT_TRUE(std::filesystem::is_directory(scratch.File("moved/log")));
}

// Without the key the folders are still made and the paths built, below the chosen base.
TEST(ConfigOrderTest, WithoutProfileDirectoryTheTreeIsMadeBelowTheUserFolder) {
  ScratchFolder scratch;
  ConfiguredApp configured(scratch);
  configured.Apply("ScreenName=Ann\n");
  const AppGlobals& app = configured.app();
  EXPECT_EQ(Text(app.baseFolder), configured.home());
  EXPECT_EQ(Text(app.logPath), configured.home() + "/log/quorin.log");
  for (const char* folder : {"downloads", "database", "log", "config"}) {
    EXPECT_TRUE(std::filesystem::is_directory(configured.home() + "/" + folder)) << folder;
  }
}

TEST(ConfigOrderTest, UploadFolderKeepsAnExistingFolder) {
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch.File("outbox"));
  ConfiguredApp configured(scratch);
  // upload_dir names a folder that already exists and holds although the base moves; its trailing
  // slash is dropped.
  configured.Apply("upload_dir=@/outbox/\nProfileDirectory=@/moved\n");
  EXPECT_EQ(Text(configured.app().uploadDir), scratch.File("outbox"));
}

}  // namespace
