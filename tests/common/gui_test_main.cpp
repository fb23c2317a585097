// The main of every window test program. Listing the tests (CTest's discovery) needs no display,
// so the toolkit is started only to run them, with ChatApp as the application. Its OnInit is not
// run: each test builds the windows it needs.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include <cstdio>

#include "mainwindow/chat_app.h"
#include "support/platform/freed_memory.h"


namespace {

// A toolkit assertion (also an unmet wxTEST_DIALOG expectation) fails the running test.
void FailTheTest(const wxString& file, int line, const wxString& function, const wxString& condition,
                 const wxString& message) {
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << function.utf8_str().data() << ": " << condition.utf8_str().data() << " "
      << message.utf8_str().data();
}

}  // namespace

int main(int argc, char** argv) {
  // As the program starts (the window tests measure what a cleared pane gives back).
  StartWithPlainGLibBlocks(argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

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
