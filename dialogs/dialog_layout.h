// Layout helpers shared by the dialogs: every dialog is laid out by sizers in its controls'
// creation order (which is also the tab order), and each control is at least the size the dialog
// was designed with, larger where the toolkit's theme needs more room for its label.
#pragma once

#include <wx/defs.h>
#include <wx/window.h>

// The dialogs' frame: a caption with the system menu and a close box, a raised border, resizable.
inline constexpr long kDialogStyle = wxCAPTION | static_cast<long>(wxRAISED_BORDER) |
                                     wxSYSTEM_MENU | wxRESIZE_BORDER | wxCLOSE_BOX;

// Gives `window` a minimum size of at least `width` x `height` and of its own best size. Returns
// the window. A width or height of -1 takes the best size's.
template <typename Window>
Window* AtLeast(Window* window, int width, int height) {
  const wxSize best = window->GetBestSize();
  window->SetMinSize(wxSize(width > best.x ? width : best.x, height > best.y ? height : best.y));
  return window;
}

// Sizes `dialog` to fit its sizer, and to at least `width` x `height`.
inline void FitAtLeast(wxWindow* dialog, int width, int height) {
  dialog->Layout();
  dialog->GetSizer()->SetSizeHints(dialog);
  const wxSize fitted = dialog->GetSize();
  dialog->SetSize(wxSize(width > fitted.x ? width : fitted.x, height > fitted.y ? height : fitted.y));
}
