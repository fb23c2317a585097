// e2e_screenshot PATH.png: saves what the whole display shows as a PNG, once two grabs in a row
// agree. Exits 0 when the picture has the display's size and more than one colour, 1 otherwise
// (with the reason on standard error), 2 on bad arguments.
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/common/screen_grab.h"

namespace {

constexpr int kSettleTries = 20;
constexpr int kSettleMs = 100;

int SavePicture(const char* path) {
  const wxImage image = GrabSettledScreen(
      nullptr, [] { std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs)); },
      kSettleTries);
  const wxRect screen = ScreenRect(nullptr);
  if (!image.IsOk() || image.GetWidth() != screen.GetWidth() ||
      image.GetHeight() != screen.GetHeight()) {
    std::fprintf(stderr, "the picture does not have the display's size\n");
    return 1;
  }
  if (!HasTwoColours(image)) {
    std::fprintf(stderr, "the picture is one colour\n");
    return 1;
  }
  if (!image.SaveFile(path, wxBITMAP_TYPE_PNG)) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: e2e_screenshot PATH.png\n");
    return 2;
  }
  wxApp::SetInstance(new wxApp());
  int toolkitArgc = 1;
  if (!wxEntryStart(toolkitArgc, argv)) {
    std::fprintf(stderr, "cannot start the GUI toolkit (is there a display?)\n");
    return 1;
  }
  wxInitAllImageHandlers();
  const int result = SavePicture(argv[1]);
  wxEntryCleanup();
  return result;
}
