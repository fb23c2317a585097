/*
 * Builds a hidden frame around one read-only text control and turns ordinary closes into hiding,
 * so the lines survive them. The constructor leaves text_ null. CreateStatusWindow fills it
 * afterwards, since the control needs the finished frame as its parent.
 */
#include "windows_common/status_window.h"

#include <wx/textctrl.h>

#include "windows_common/app_icon.h"

namespace {

const wxPoint kPosition(50, 50);
const wxSize kSize(500, 350);
const wxSize kTextSize(350, 320);

}  // namespace

StatusWindow::StatusWindow(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style, "frame") {
  SetIcons(AppIcons());
  // The event is not skipped, so the frame's default close handling, which would destroy the
  // window, does not run.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { HideWindowOnClose(this, event); });
}

StatusWindow* CreateStatusWindow(wxWindow* parent, const wxFont& font) {
  auto* window = new StatusWindow(parent, kStatusWindowId, "Quorin Status Window", kPosition,
                                  kSize, wxDEFAULT_FRAME_STYLE);
  // The only child: the frame stretches it over its whole client area.
  window->text_ = new wxTextCtrl(window, wxID_ANY, wxEmptyString, wxPoint(0, 0), kTextSize,
                                 wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "text");
  window->text_->SetFont(font);
  window->Hide();
  return window;
}

void HideWindowOnClose(wxTopLevelWindow* window, wxCloseEvent& event) {
  if (event.CanVeto()) {
    event.Veto();
    window->Show(false);
    return;
  }
  // A frame's Destroy puts the deletion off until pending events are handled, so this handler can
  // still return through the window.
  window->Destroy();
}
