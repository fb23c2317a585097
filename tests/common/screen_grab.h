// Pictures of what the screen shows: the window tests' screenshots and the end-to-end run's
// pictures of the whole display are taken the same way.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <functional>

class wxWindow;

// The rectangle of `window` on the screen, or the whole screen for null.
wxRect ScreenRect(wxWindow* window);
// What the screen shows in that rectangle now, read from the display server (an empty image
// when it cannot be read).
wxImage GrabScreen(wxWindow* window);
// The display server draws some parts (a status bar's text) a while later: grabs until two grabs
// in a row agree, calling `between` before each new grab, at most `tries` times. Returns the last.
wxImage GrabSettledScreen(wxWindow* window, const std::function<void()>& between, int tries);
// True when some pixel differs from the first.
bool HasTwoColours(const wxImage& image);
