// The splitter's lower pane: an empty panel until the chat panel is built there.
#include <wx/panel.h>

#include "mainwindow/main_frame.h"
#include "mainwindow/main_splitter.h"

void MainFrame::CreateLowerPane() { chatPanel_ = new wxPanel(splitter_, wxID_ANY); }
