#include "tests/common/screen_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/window.h>

#include <cstring>

wxRect ScreenRect(wxWindow* window) {
  return window != nullptr ? window->GetScreenRect() : wxDisplay().GetGeometry();
}

namespace {

// The bits of `mask` as a 0-255 channel value of `pixel`.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
}

// What the display server shows in `rect`, read from it on a connection of its own: the toolkit's
// screen context keeps giving the picture of its first use. An empty image when it cannot be read.
wxImage ReadDisplay(const wxRect& rect) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return wxImage();
  XImage* shown = XGetImage(display, DefaultRootWindow(display), rect.GetX(), rect.GetY(),
                            static_cast<unsigned>(rect.GetWidth()),
                            static_cast<unsigned>(rect.GetHeight()), AllPlanes, ZPixmap);
  wxImage image;
  if (shown != nullptr) {
    image.Create(rect.GetWidth(), rect.GetHeight(), false);
    for (int y = 0; y < rect.GetHeight(); ++y) {
      for (int x = 0; x < rect.GetWidth(); ++x) {
        const unsigned long pixel = XGetPixel(shown, x, y);
        image.SetRGB(x, y, Channel(pixel, shown->red_mask), Channel(pixel, shown->green_mask),
                     Channel(pixel, shown->blue_mask));
      }
    }
    XDestroyImage(shown);
  }
  XCloseDisplay(display);
  return image;
}

}  // namespace

wxImage GrabScreen(wxWindow* window) {
  // The requests made so far reach the display server before it is read.
  wxTheApp->ProcessPendingEvents();
  return ReadDisplay(ScreenRect(window));
}

wxImage GrabSettledScreen(wxWindow* window, const std::function<void()>& between, int tries) {
  wxImage image = GrabScreen(window);
  for (int attempt = 0; attempt < tries; ++attempt) {
    between();
    wxImage again = GrabScreen(window);
    const bool settled = again.GetSize() == image.GetSize() &&
                         memcmp(again.GetData(), image.GetData(),
                                static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3) == 0;
    image = again;
    if (settled) break;
  }
  return image;
}

bool HasTwoColours(const wxImage& image) {
  const unsigned char* data = image.GetData();
  const size_t bytes = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
  for (size_t i = 3; i < bytes; ++i) {
    if (data[i] != data[i % 3]) return true;
  }
  return false;
}
