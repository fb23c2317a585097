#include "tests/common/screen_grab.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/window.h>

#include <cstring>

wxRect ScreenRect(wxWindow* window) {
  return window != nullptr ? window->GetScreenRect() : wxDisplay().GetGeometry();
}

wxImage GrabScreen(wxWindow* window) {
  const wxRect rect = ScreenRect(window);
  wxBitmap bitmap(rect.GetWidth(), rect.GetHeight(), 24);
  {
    wxScreenDC screen;
    wxMemoryDC memory(bitmap);
    memory.Blit(0, 0, rect.GetWidth(), rect.GetHeight(), &screen, rect.GetX(), rect.GetY());
  }
  return bitmap.ConvertToImage();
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
