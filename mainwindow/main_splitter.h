// MainSplitter: divides the main frame's client area, the conversation pane above the chat panel.
#pragma once

#include <wx/splitter.h>

// The smallest height either pane keeps when the user drags the sash. A pane of 0 would unsplit
// the window (also on a double click on the sash), and nothing in the program splits it again:
// the chat panel with its input would be gone until the next start.
inline constexpr int kMinimumPaneHeight = 20;

class MainSplitter : public wxSplitterWindow {
 public:
  MainSplitter(wxWindow* parent, wxWindowID id);

  // Accepts every new sash position the toolkit offers (within the minimum pane height).
  bool OnSashPositionChange(int newSashPosition) override;
};
