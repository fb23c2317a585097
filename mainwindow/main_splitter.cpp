/*
 * Both panes keep at least kMinimumPaneHeight pixels from construction on, and the base class
 * decides on each sash move.
 */
#include "mainwindow/main_splitter.h"

MainSplitter::MainSplitter(wxWindow* parent, wxWindowID id)
    : wxSplitterWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_3D, "splitterWindow") {
  SetMinimumPaneSize(kMinimumPaneHeight);
}

bool MainSplitter::OnSashPositionChange(int newSashPosition) {
  return wxSplitterWindow::OnSashPositionChange(newSashPosition);
}
