/*
 * Holds the two icon images as XPM text and builds a wxIconBundle from them on request. In each
 * array the first string gives width, height, number of colours and characters per pixel; the
 * colour lines follow, then one string per pixel row. No array length is passed to wxIcon, so
 * these header numbers must match the strings after them: 32 rows need 1 + 4 + 32 = 37 strings.
 */
#include "windows_common/app_icon.h"

#include <wx/icon.h>

namespace {

// A white speech bubble with a keyhole on a blue rounded square.
static const char* const wxappfw_32[] = {
    "32 32 4 1",
    "  c None",
    "b c #1F5F8B",
    "w c #FFFFFF",
    "k c #14324A",
    "    bbbbbbbbbbbbbbbbbbbbbbbb    ",
    "   bbbbbbbbbbbbbbbbbbbbbbbbbb   ",
    "  bbbbbbbbbbbbbbbbbbbbbbbbbbbb  ",
    " bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb ",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbwwbbbbbbbbbbbbbbb",
    "bbbbbbbbbbwwwwwwwwwwwwbbbbbbbbbb",
    "bbbbbbbbbwwwwwwwwwwwwwwbbbbbbbbb",
    "bbbbbbbwwwwwwwwwwwwwwwwwwbbbbbbb",
    "bbbbbbwwwwwwwwwwwwwwwwwwwwbbbbbb",
    "bbbbbbwwwwwwwwkkkkwwwwwwwwbbbbbb",
    "bbbbbwwwwwwwwwkkkkwwwwwwwwwbbbbb",
    "bbbbbwwwwwwwwwkkkkwwwwwwwwwbbbbb",
    "bbbbbwwwwwwwwwkkkkwwwwwwwwwbbbbb",
    "bbbbwwwwwwwwwwwkkwwwwwwwwwwwbbbb",
    "bbbbbwwwwwwwwwwkkwwwwwwwwwwbbbbb",
    "bbbbbwwwwwwwwwwkkwwwwwwwwwwbbbbb",
    "bbbbbwwwwwwwwwwkkwwwwwwwwwwbbbbb",
    "bbbbbbwwwwwwwwwwwwwwwwwwwwbbbbbb",
    "bbbbbbbwwwwwwwwwwwwwwwwwwbbbbbbb",
    "bbbbbbbbwwwwwwwwwwwwwwwwbbbbbbbb",
    "bbbbbbbbwwwwwwwwwwwwwwbbbbbbbbbb",
    "bbbbbbbbwwwwwwwwwwwbbbbbbbbbbbbb",
    "bbbbbbbbwwwbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbwwwbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbwbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
    " bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb ",
    "  bbbbbbbbbbbbbbbbbbbbbbbbbbbb  ",
    "   bbbbbbbbbbbbbbbbbbbbbbbbbb   ",
    "    bbbbbbbbbbbbbbbbbbbbbbbb    "};

// Same four colours as the larger image, with 1 + 4 + 16 = 21 strings. A space is the colour None,
// which leaves the corners transparent.
static const char* const wxappfw_16[] = {
    "16 16 4 1",
    "  c None",
    "b c #1F5F8B",
    "w c #FFFFFF",
    "k c #14324A",
    "  bbbbbbbbbbbb  ",
    " bbbbbbbbbbbbbb ",
    "bbbbbbbbbbbbbbbb",
    "bbbbbwwwwwwbbbbb",
    "bbbwwwwwwwwwwbbb",
    "bbbwwwwkkwwwwbbb",
    "bbwwwwwkkwwwwwbb",
    "bbwwwwwkkwwwwwbb",
    "bbbwwwwkkwwwwbbb",
    "bbbwwwwwwwwwwbbb",
    "bbbbwwwwwwwbbbbb",
    "bbbbwwbbbbbbbbbb",
    "bbbbwbbbbbbbbbbb",
    "bbbbbbbbbbbbbbbb",
    " bbbbbbbbbbbbbb ",
    "  bbbbbbbbbbbb  "};

}  // namespace

// The bundle is built anew on each call. wxIconBundle tells its icons apart by size, so the order
// of adding does not matter, but a second image of the same size would replace the first.
wxIconBundle AppIcons() {
  wxIconBundle icons;
  icons.AddIcon(wxIcon(wxappfw_32));
  icons.AddIcon(wxIcon(wxappfw_16));
  return icons;
}
