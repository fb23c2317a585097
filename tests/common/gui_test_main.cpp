// The main of every window test program. Listing the tests (CTest's discovery) needs no display,
// so the toolkit is started only to run them, with ChatApp as the application. Its OnInit is not
// run: each test builds the windows it needs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "mainwindow/chat_app.h"
#include "support/platform/freed_memory.h"

namespace {

// The toolkit keeps files of its own below the user's home (a settings cache, bookmarks, the
// recently used files): a test run gives it a home of its own in the temporary folder, removed
// when the run ends, and keeps the desktop's settings and file services out (settings stay in
// memory, files are reached directly), so that nothing of the user's own changes. Set before the
// toolkit starts, while no other thread runs.
class OwnHome {
 public:
  OwnHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorin-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    setenv("HOME", path_.c_str(), 1);
    const struct {
      const char* name;
      const char* folder;
    } folders[] = {{"XDG_CONFIG_HOME", "/.config"},
                   {"XDG_CACHE_HOME", "/.cache"},
                   {"XDG_DATA_HOME", "/.local/share"},
                   {"XDG_STATE_HOME", "/.local/state"}};
    for (const auto& folder : folders) setenv(folder.name, (path_ + folder.folder).c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_VFS", "local", 1);
  }
  ~OwnHome() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  OwnHome(const OwnHome&) = delete;
  OwnHome& operator=(const OwnHome&) = delete;

 private:
  std::string path_;
};

// A toolkit assertion (also an unmet wxTEST_DIALOG expectation) fails the running test.
void FailTheTest(const wxString& file, int line, const wxString& function, const wxString& condition,
                 const wxString& message) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << function.utf8_str().data() << ": " << condition.utf8_str().data() << " "
      << message.utf8_str().data();
}

}  // namespace

// As the program starts (the window tests measure what a cleared pane gives back).
QUORIN_PLAIN_GLIB_BLOCKS_FROM_START();

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  const OwnHome home;
  wxApp::SetInstance(CreateChatApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "cannot start the GUI toolkit (is there a display?)\n");
    return 1;
  }
  wxSetAssertHandler(FailTheTest);
  wxInitAllImageHandlers();
  int result;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    result = RUN_ALL_TESTS();
  }
  wxEntryCleanup();
  return result;
}
