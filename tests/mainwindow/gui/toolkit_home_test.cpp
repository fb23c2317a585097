// The toolkit keeps files of its own below the user's home (a settings cache, bookmarks, the
// recently used files): in the window tests they go below a home of the run's own in the
// temporary folder, never into the account's home.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <filesystem>
#include <string>

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

TEST(ToolkitHomeTest, TheToolkitsFilesGoBelowAHomeOfTheRunsOwn) {
  const std::string own = (std::filesystem::temp_directory_path() / "quorin-home-").string();
  const std::string home = wxGetHomeDir().utf8_string();
  EXPECT_TRUE(StartsWith(home, own)) << home;
  const std::string cache =
      wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Cache).utf8_string();
  EXPECT_TRUE(StartsWith(cache, home + "/")) << cache;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
    const char* value = getenv(name);
    EXPECT_TRUE(value != nullptr && StartsWith(value, home + "/")) << name;
  }
  // The desktop's settings service would write the account's own settings database.
  const char* settings = getenv("GSETTINGS_BACKEND");
  EXPECT_STREQ(settings != nullptr ? settings : "", "memory");
}

}  // namespace
