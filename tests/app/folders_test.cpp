/*
 * Checks how the environment is read, how the start-up folders are chosen from it, and how the
 * tree below the base folder is made. FixedEnvironment takes the place of the process environment,
 * so a case depends on the variables it sets, while files and folders are real ones in a scratch
 * folder. Table rows write "{R}" for that folder, and At fills it in once the path is known.
 * ChooseFolders and CreateFolders each get an AppGlobals prepared by hand and are judged by the
 * fields they leave and by what is then on disk.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/environment_view.h"
#include "app/folders.h"
#include "tests/common/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// `text` with every "{R}" replaced by `root`.
std::string At(const std::string& root, std::string text) {
  // The search resumes at the start of the inserted text, so `root` must not itself contain "{R}",
  // or the loop would never end. With root "/tmp/x", "{R}/a" becomes "/tmp/x/a".
  for (size_t at = text.find("{R}"); at != std::string::npos; at = text.find("{R}", at)) {
    text.replace(at, 3, root);
  }
  return text;
}

bool IsPrivateFolder(const std::string& path) {
  struct stat status {};
  // A missing path gives false, and stat follows a symbolic link to its target. The mask keeps the
  // nine permission bits, so 0700 means full access for the owner and none for group or others.
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         (status.st_mode & 0777) == 0700;
}

TEST(EnvironmentTest, GetEnvStringTellsSetFromUnset) {
  FixedEnvironment environment;
  environment.Set("SET", "value");
  environment.Set("EMPTY", "");
  // The old text makes an `out` that was never written show up in the checks below.
  vqString out("old");
  EXPECT_EQ(GetEnvString(environment, "SET", out), 1);
  EXPECT_STREQ(out.c_str(), "value");
  EXPECT_EQ(GetEnvString(environment, "EMPTY", out), 1);
  EXPECT_STREQ(out.c_str(), "");
  // Set and empty both leave `out` empty for the caller; only the return value tells an empty
  // variable (1) from an unset one (0). The old text is put back to prove that the unset case
  // clears it too.
  out = "old";
  EXPECT_EQ(GetEnvString(environment, "UNSET", out), 0);
  EXPECT_STREQ(out.c_str(), "");
  // A null name counts as unset.
  EXPECT_EQ(GetEnvString(environment, nullptr, out), 0);

  // The process's own environment, the same way.
  ProcessEnvironment process;
  // setenv changes the environment of the whole test process, so the variable has a name of its
  // own and is removed again at the end. The last argument, 1, replaces a value that is already
  // there.
  ASSERT_EQ(setenv("QUORIN_FOLDERS_TEST", "from the process", 1), 0);
  EXPECT_EQ(GetEnvString(process, "QUORIN_FOLDERS_TEST", out), 1);
  EXPECT_STREQ(out.c_str(), "from the process");
  // An empty value keeps the variable in the environment; only unsetenv below takes it out.
  ASSERT_EQ(setenv("QUORIN_FOLDERS_TEST", "", 1), 0);
  out = "old";
  EXPECT_EQ(GetEnvString(process, "QUORIN_FOLDERS_TEST", out), 1);
  EXPECT_STREQ(out.c_str(), "");
  ASSERT_EQ(unsetenv("QUORIN_FOLDERS_TEST"), 0);
  EXPECT_EQ(GetEnvString(process, "QUORIN_FOLDERS_TEST", out), 0);
}

// The order of preference is an absolute HOME, then an absolute account home, then an empty
// string. A relative path is passed over at either step, and "/home/ann/" comes back without its
// final separator.
TEST(EnvironmentTest, TheHomeIsAnAbsoluteHomeOrTheAccountsOrNone) {
  const struct {
    const char* name;
    const char* home;  // null: HOME unset
    const char* account;
    const char* expected;
  } cases[] = {
      {"absolute HOME", "/home/ann/", "/home/acct", "/home/ann"},
      {"HOME unset", nullptr, "/home/acct", "/home/acct"},
      {"empty HOME", "", "/home/acct", "/home/acct"},
      {"relative HOME", "ann", "/home/acct", "/home/acct"},
      {"no account home", nullptr, "", ""},
      {"relative account home", "ann", "acct", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixedEnvironment environment;
    // Skipping Set is what makes HOME unset; setting it to "" is the separate "empty HOME" row.
    if (c.home != nullptr) environment.Set("HOME", c.home);
    environment.SetAccountHome(c.account);
    EXPECT_STREQ(HomeFolder(environment).c_str(), c.expected);
  }
  // The process's account has an entry in the user database.
  vqString account;
  // ASSERT, because the text read next means nothing if the lookup failed. The user running the
  // tests needs an entry in the user database.
  ASSERT_TRUE(ProcessEnvironment().AccountHome(account));
  // An empty home would give the terminating null here and fail the comparison.
  EXPECT_EQ(account.c_str()[0], '/');
}

TEST(StripTrailingSeparatorTest, RemovesOneSeparatorButNeverEmptiesThePath) {
  // Both kinds of slash count as separators. "/a//" loses only the last of its two, and a path
  // that is a lone separator stays, since removing it would turn the root into an empty path.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},     {"/", "/"},   {"\\", "\\"},       {"/a/", "/a"},
      {"/a//", "/a/"}, {"a\\", "a"}, {"/home/ann", "/home/ann"},
  };
  for (const auto& [in, out] : cases) {
    vqString path(in);
    StripTrailingSeparator(path);
    EXPECT_STREQ(path.c_str(), out) << "from '" << in << "'";
  }
}

// One start-up folder choice: what is on disk, the environment, and the folders chosen ("{R}" is
// the scratch root). appDataFolder holds "Quorin" before the choice, as the defaults leave it,
// and keeps it when the choice fails.
struct ChoiceCase {
  const char* name;
  std::vector<std::string> folders;  // made before the choice
  // The parent folders are made too, so a row listing "{R}/home/.config/user-dirs.dirs" also
  // starts with "{R}/home" on disk.
  std::vector<std::pair<std::string, std::string>> files;  // path, contents
  std::vector<std::pair<std::string, std::string>> environment;
  // "Quorin" here means that the choice failed and the starting value stayed.
  const char* appData;
  const char* user;  // also the base folder
  const char* accountHome = "";  // the user database's home for the account ("": none)
  FolderChoice result = FolderChoice::kChosen;
};

// A row blocks a folder by putting a plain file in its way, which stops mkdir even for root, where
// permissions would not. If one of the two folders cannot be made, both fields name the other: a
// blocked XDG_CONFIG_HOME moves the application data to Documents/Quorin, and a file at
// Documents/Quorin moves the user folder to .config/Quorin. kNoFolder is the result when neither
// can be made, kNoHome when there is no absolute home and no XDG_CONFIG_HOME to go by.
const ChoiceCase kChoiceCases[] = {
    {"desktop", {"{R}/home/Documents"}, {}, {{"HOME", "{R}/home"}},
     "{R}/home/.config/Quorin", "{R}/home/Documents/Quorin"},
    {"XDG_CONFIG_HOME set", {"{R}/home/Documents"}, {},
     {{"HOME", "{R}/home"}, {"XDG_CONFIG_HOME", "{R}/cfg"}},
     "{R}/cfg/Quorin", "{R}/home/Documents/Quorin"},
    {"relative XDG_CONFIG_HOME", {"{R}/home/Documents"}, {},
     {{"HOME", "{R}/home"}, {"XDG_CONFIG_HOME", "cfg"}},
     "{R}/home/.config/Quorin", "{R}/home/Documents/Quorin"},
    {"no Documents", {"{R}/home"}, {}, {{"HOME", "{R}/home"}},
     "{R}/home/.config/Quorin", "{R}/home/.config/Quorin"},
    {"user-dirs.dirs names $HOME/Dokumente", {"{R}/home/Documents", "{R}/home/Dokumente"},
     {{"{R}/home/.config/user-dirs.dirs",
       "# written by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n"}},
     {{"HOME", "{R}/home"}}, "{R}/home/.config/Quorin", "{R}/home/Dokumente/Quorin"},
    {"user-dirs.dirs in XDG_CONFIG_HOME, absolute", {"{R}/papers"},
     {{"{R}/cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"{R}/papers\""}},
     {{"HOME", "{R}/home"}, {"XDG_CONFIG_HOME", "{R}/cfg"}},
     "{R}/cfg/Quorin", "{R}/papers/Quorin"},
    {"user-dirs.dirs names a missing folder", {"{R}/home/Documents"},
     {{"{R}/home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n"}},
     {{"HOME", "{R}/home"}}, "{R}/home/.config/Quorin", "{R}/home/Documents/Quorin"},
    {"relative XDG_DOCUMENTS_DIR", {"{R}/home/Documents", "{R}/home/Dokumente"},
     {{"{R}/home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n"}},
     {{"HOME", "{R}/home"}}, "{R}/home/.config/Quorin", "{R}/home/Documents/Quorin"},
    {"documents disabled ($HOME)", {"{R}/home"},
     {{"{R}/home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME\"\n"}},
     {{"HOME", "{R}/home"}}, "{R}/home/.config/Quorin", "{R}/home/.config/Quorin"},
    {"home on a share", {"{R}/home", "{R}/h/users/ann/Documents"}, {},
     {{"HOME", "{R}/home"}, {"HOMESHARE", "//server/users"}, {"HOMEDRIVE", "{R}/h"},
      {"HOMEPATH", "users/ann"}},
     "{R}/home/.config/Quorin", "{R}/h/users/ann/Documents/Quorin"},
    {"share without HOMESHARE", {"{R}/home", "{R}/h/users/ann/Documents"}, {},
     {{"HOME", "{R}/home"}, {"HOMEDRIVE", "{R}/h"}, {"HOMEPATH", "users/ann"}},
     "{R}/home/.config/Quorin", "{R}/home/.config/Quorin"},
    {"HOME unset, XDG_CONFIG_HOME set", {}, {}, {{"XDG_CONFIG_HOME", "{R}/cfg"}},
     "{R}/cfg/Quorin", "{R}/cfg/Quorin"},
    {"HOME unset: the account's home", {"{R}/account/Documents"}, {}, {},
     "{R}/account/.config/Quorin", "{R}/account/Documents/Quorin", "{R}/account"},
    {"relative HOME: the account's home", {"{R}/account"}, {}, {{"HOME", "home"}},
     "{R}/account/.config/Quorin", "{R}/account/.config/Quorin", "{R}/account"},
    {"empty HOME: the account's home", {"{R}/account"}, {}, {{"HOME", ""}},
     "{R}/account/.config/Quorin", "{R}/account/.config/Quorin", "{R}/account"},
    {"HOME unset, no account home", {}, {}, {}, "Quorin", "Quorin", "",
     FolderChoice::kNoHome},
    {"relative HOME, relative account home", {}, {}, {{"HOME", "home"}}, "Quorin", "Quorin",
     "account", FolderChoice::kNoHome},
    {"nothing can be made", {}, {{"{R}/file", "a file"}},
     {{"HOME", "{R}/file/home"}, {"XDG_CONFIG_HOME", "{R}/file/cfg"}}, "Quorin", "Quorin", "",
     FolderChoice::kNoFolder},
    {"config folder blocked", {"{R}/home/Documents"}, {{"{R}/file", "a file"}},
     {{"HOME", "{R}/home"}, {"XDG_CONFIG_HOME", "{R}/file/cfg"}},
     "{R}/home/Documents/Quorin", "{R}/home/Documents/Quorin"},
    {"Documents/Quorin is a file", {"{R}/home/Documents"},
     {{"{R}/home/Documents/Quorin", "a file"}}, {{"HOME", "{R}/home"}},
     "{R}/home/.config/Quorin", "{R}/home/.config/Quorin"},
};

TEST(ChooseFoldersTest, FolderTable) {
  for (const ChoiceCase& c : kChoiceCases) {
    SCOPED_TRACE(c.name);
    // A new folder for each row, so that nothing made for one row can satisfy the next.
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    for (const std::string& folder : c.folders) fs::create_directories(At(root, folder));
    for (const auto& [path, contents] : c.files) {
      // Writing a file does not make its folders, so they come first; a parent that already exists
      // is no error.
      fs::create_directories(fs::path(At(root, path)).parent_path());
      // The contents go through At as well, for rows whose user-dirs.dirs names an absolute
      // folder. "$HOME" stays as written, since expanding it is part of what is tested.
      WriteWhole(At(root, path), At(root, contents));
    }
    FixedEnvironment environment;
    for (const auto& [name, value] : c.environment) environment.Set(name, At(root, value));
    environment.SetAccountHome(At(root, c.accountHome));
    AppGlobals app;
    app.productName = "Quorin";
    // The three folders start with a relative name that no successful row expects, so a failed
    // choice can be seen to have left them alone.
    app.appDataFolder = "Quorin";
    app.userFolder = "Quorin";
    app.baseFolder = "Quorin";

    EXPECT_EQ(ChooseFolders(app, environment), c.result);

    // The right-hand side is a std::string, so the texts are compared, not the pointers.
    EXPECT_EQ(app.appDataFolder.c_str(), At(root, c.appData));
    EXPECT_EQ(app.userFolder.c_str(), At(root, c.user));
    EXPECT_EQ(app.baseFolder.c_str(), At(root, c.user));
    // What was chosen outside the fallback exists now, private to the user.
    for (const char* chosen : {c.appData, c.user}) {
      // A field still holding the starting value names no folder that was made. Where both fields
      // name the same folder, it is simply checked twice.
      if (std::string(chosen) != "Quorin") {
        EXPECT_TRUE(IsPrivateFolder(At(root, chosen))) << chosen;
      }
    }
    // The starting value is relative, so making it by mistake would put a folder in the directory
    // the tests run from.
    EXPECT_FALSE(PathExists("Quorin")) << "nothing is made in the working folder";
  }
}

// The home the choice went by is kept: later steps ("~/" in a typed path) use it, not the
// environment as it may be by then.
TEST(ChooseFoldersTest, KeepsTheHomeItSettled) {
  // The first row gives both homes to show that an absolute HOME wins, and that it is kept without
  // its final separator. In the last row the choice succeeds through XDG_CONFIG_HOME alone, and
  // the kept home is empty.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* accountHome;
    const char* home;
  } cases[] = {
      {"HOME", {{"HOME", "{R}/home/"}}, "{R}/account", "{R}/home"},
      {"HOME unset: the account's", {}, "{R}/account", "{R}/account"},
      {"relative HOME: the account's", {{"HOME", "home"}}, "{R}/account", "{R}/account"},
      {"no home, XDG_CONFIG_HOME set", {{"XDG_CONFIG_HOME", "{R}/cfg"}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const std::string root = scratch.Path();
    FixedEnvironment environment;
    for (const auto& [name, value] : c.environment) environment.Set(name, At(root, value));
    environment.SetAccountHome(At(root, c.accountHome));
    AppGlobals app;
    app.productName = "Quorin";
    // No row makes folders beforehand, so kChosen already depends on missing parents being made. A
    // failure here ends the whole test, later rows included.
    ASSERT_EQ(ChooseFolders(app, environment), FolderChoice::kChosen);
    EXPECT_EQ(app.homeFolder.c_str(), At(root, c.home));
  }
}

// Each test gives the base through SetBase, runs CreateFolders, then compares the base and the
// four sub-folder paths. SetBase has to come before CreateFolders, which works on the paths it
// finds in app_.
class CreateFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.Path();
    // Only named, not made: a test that falls back to this folder also proves that CreateFolders
    // makes it.
    app_.appDataFolder = (root_ + "/appdata").c_str();
    // A value unrelated to the scratch folder, so any rewriting of the log file's path would show.
    app_.logPath = "/kept/quorin.log";
  }
  void SetBase(const std::string& base) { app_.SetBaseFolder(vqString(base.c_str())); }
  // The expected lists rely on this order: downloads, database, log, config.
  std::vector<std::string> SubFolders() const {
    return {app_.downloadsFolder.c_str(), app_.databaseFolder.c_str(), app_.logFolder.c_str(),
            app_.configFolder.c_str()};
  }

  ScratchFolder scratch_;
  std::string root_;
  AppGlobals app_;
};

TEST_F(CreateFoldersTest, MakesTheTreePrivateAndLeavesTheFilePathsAlone) {
  // The final slash is deliberate: the sub-folder paths are built from the base as given, hence
  // "/tree//downloads" below. The system reads a doubled slash as one, so the folders are still
  // found under "/tree".
  SetBase(root_ + "/tree/");
  EXPECT_EQ(CreateFolders(app_), 1);
  // The base loses its trailing separator; the sub-folders keep the form they were built with.
  EXPECT_EQ(app_.baseFolder.c_str(), root_ + "/tree");
  const std::vector<std::string> expected = {root_ + "/tree//downloads", root_ + "/tree//database",
                                             root_ + "/tree//log", root_ + "/tree//config"};
  EXPECT_EQ(SubFolders(), expected);
  EXPECT_TRUE(IsPrivateFolder(root_ + "/tree"));
  for (const std::string& folder : expected) EXPECT_TRUE(IsPrivateFolder(folder));
  EXPECT_STREQ(app_.logPath.c_str(), "/kept/quorin.log");
}

TEST_F(CreateFoldersTest, ABlockedBaseMovesTheTreeBelowTheApplicationDataFolder) {
  // No folder can be made below a plain file, so the base fails before any sub-folder is tried.
  WriteWhole(root_ + "/file", "a file");
  SetBase(root_ + "/file/tree");
  // Moving to the fallback still counts as success, and the sub-folder paths are built anew from
  // the new base.
  EXPECT_EQ(CreateFolders(app_), 1);
  EXPECT_EQ(app_.baseFolder.c_str(), root_ + "/appdata");
  const std::vector<std::string> expected = {root_ + "/appdata/downloads",
                                             root_ + "/appdata/database", root_ + "/appdata/log",
                                             root_ + "/appdata/config"};
  EXPECT_EQ(SubFolders(), expected);
  for (const std::string& folder : expected) EXPECT_TRUE(IsPrivateFolder(folder));
  EXPECT_STREQ(app_.logPath.c_str(), "/kept/quorin.log");
}

TEST_F(CreateFoldersTest, ABlockedSubFolderIsReplacedByTheBase) {
  fs::create_directories(root_ + "/tree");
  // The name is taken by a file, so this one sub-folder cannot be made although its parent can be
  // used.
  WriteWhole(root_ + "/tree/log", "a file where the log folder belongs");
  SetBase(root_ + "/tree");
  EXPECT_EQ(CreateFolders(app_), 1);
  // Only the third entry, the log folder, becomes the base itself; the other three keep their own
  // folders.
  EXPECT_EQ(SubFolders(),
            (std::vector<std::string>{root_ + "/tree/downloads", root_ + "/tree/database",
                                      root_ + "/tree", root_ + "/tree/config"}));
}

TEST_F(CreateFoldersTest, NothingCreatableLeavesEveryFolderOnTheFallback) {
  WriteWhole(root_ + "/file", "a file");
  // Replaces the folder from SetUp with one below a plain file, so the fallback cannot be made
  // either.
  app_.appDataFolder = (root_ + "/file/appdata").c_str();
  SetBase("");
  // The result is 1 even here, so it does not tell a caller that the folders exist.
  EXPECT_EQ(CreateFolders(app_), 1);
  const std::string fallback = root_ + "/file/appdata";
  EXPECT_EQ(app_.baseFolder.c_str(), fallback);
  // Parentheses, not braces: four copies of the fallback, one for each sub-folder.
  EXPECT_EQ(SubFolders(), std::vector<std::string>(4, fallback));
}

}  // namespace
