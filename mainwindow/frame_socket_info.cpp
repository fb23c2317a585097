// Help > WinSock Information: the system's socket facts in a box.
#include <wx/msgdlg.h>

#include "mainwindow/main_frame.h"
#include "mainwindow/socket_info.h"
#include "windows_common/toolkit_text.h"

void MainFrame::OnWinSockInfo(wxCommandEvent& /*event*/) {
  const std::string text = SocketInfoText(ReadSocketFacts());
  wxMessageBox(ToolkitText(text.data(), text.size()), kSocketInfoCaption,
               wxOK | wxICON_INFORMATION, this);
}
