// Host: opens the chat line on the chat port and starts the chat server thread, which from then
// on lets partners in; the screen-name prompt that Host and Connect share.
#include <wx/textdlg.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <memory>
#include <vector>

#include "app/app_globals.h"
#include "app/banner.h"
#include "app/config_keys.h"
#include "app/report.h"
#include "app/screen_name.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/host_rules.h"
#include "mainwindow/main_frame.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/files/message_box.h"
#include "support/files/time_stamp.h"
#include "support/net/socket.h"
#include "support/platform/interface_addresses.h"
#include "support/threads/thread_error.h"
#include "windows_common/config_key_writer.h"
#include "windows_common/event_loop_pause.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/toolkit_text.h"

namespace {

std::vector<Ipv4Octets> AddressesOf(const vqHostEntry* entry) {
  std::vector<Ipv4Octets> addresses;
  if (entry == nullptr) return addresses;
  for (int i = 0; i < entry->addressCount; ++i) {
    addresses.push_back(Ipv4Octets{entry->addresses[i][0], entry->addresses[i][1],
                                   entry->addresses[i][2], entry->addresses[i][3]});
  }
  return addresses;
}

}  // namespace

vqString ScreenNameOfEntry(const wxString& entry) {
  const std::string bytes = TextBytes(entry);
  vqString name = StringOfBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  CutScreenName(name);
  return name;
}

bool ChatPanel::AskScreenName() {
  AppGlobals& app = App();
  if (!(app.CopyShared(app.screenName) == kBuiltInScreenName)) return false;
  wxString entry;
  for (;;) {
    wxTextEntryDialog dialog(this, "Please enter a screen name\n", "Screen name input", entry,
                             wxOK | wxCANCEL);
    if (dialog.ShowModal() != wxID_OK) return false;
    entry = dialog.GetValue();
    const vqString name = ScreenNameOfEntry(entry);
    if (const char* problem = ScreenNameProblem(name)) {
      // Asked again, with the entry to mend: the file could not give this name back.
      vqMessageBox::Show(problem, " ", " ");
      continue;
    }
    app.SetShared(app.screenName, name);
    // The file keeps the name as memory holds it.
    ConfigKeyWriter writer(app);
    writer.WriteText(kKeyScreenName, name);
    return true;
  }
}

void ChatPanel::OnHost(wxCommandEvent&) {
  AppGlobals& app = App();
  MainFrame& frame = Frame();
  if (const char* refusal = HostRefusal(app.hosting.load(), app.connected.load())) {
    vqMessageBox::Show(refusal, " ", " ");
    return;
  }
  if (AskScreenName()) LoadBanner(app, 0);

  SayLine("Initializing chat services...");
  Report(app, 0, "Initializing SPPC services");
  frame.SetConnectionIndicator(1, 0);

  SessionObjects& sessions = *app.sessions;
  SppcServerThread& server = sessions.serverThread;
  int opened = -1;
  // Disabling the windows takes the keyboard focus away: it goes back where it was in this panel
  // (the Host button, for a keyboard user), so that the next Tab starts from there.
  wxWindow* const focused = wxWindow::FindFocus();
  {
    // A port still held is tried again after a pause. The window goes on drawing and showing
    // what workers post meanwhile; nothing can be pressed or closed until the tries are over.
    wxBusyCursor busy;
    wxWindowDisabler others;
    GuiDispatcher::BoxHold noBoxes(frame.Dispatcher());
    waiting_ = true;
    opened = server.OpenListenSocket(app.chatPort.load(), listenHost_,
                                     [](int ms) {
                                       PauseTurningEventLoop(ms);
                                       return true;
                                     });
    waiting_ = false;
  }
  if (focused != nullptr && IsDescendant(focused)) focused->SetFocus();
  if (opened < 0) {
    // The open reported why and turned the light off.
    SayLine("Cannot initialize chat server");
    return;
  }

  char hostName[kSocketNameBufferSize];
  if (server.GetLocalHostName(hostName) != 0) {
    SayLine("Cannot initialize chat server");
    Report(app, 0, "Cannot initialize SPPC server", server.ErrorText());
    server.Close();
    frame.SetConnectionIndicator(0, 0);
    return;
  }
  app.SetShared(app.localHostName, hostName);
  char domainName[kSocketNameBufferSize];
  if (server.GetLocalDomainName(domainName) != 0) domainName[0] = '\0';
  app.SetShared(app.localHostAddress, domainName);
  const std::unique_ptr<vqHostEntry> entry = vqSocket::LookupHost(hostName);

  const OpeningHostLine opening = DescribeOpeningHost(vqString(hostName), vqString(domainName));
  frame.AppendConversation(opening.conversation.c_str(), kBlack);
  Report(app, 0, opening.report.c_str());

  // The looked-up addresses, then the interfaces' (a name that resolves to a loopback address
  // alone would otherwise offer partners none they can reach).
  const HostAddresses addresses = ListHostAddresses(AddressesOf(entry.get()),
                                                    LocalInterfaceAddresses());
  for (const vqString& line : addresses.lines) {
    SayLine(line);
    Report(app, 0, line.c_str());
  }
  app.SetShared(app.privateAddress, addresses.privateAddress);
  app.SetShared(app.publicAddress, addresses.publicAddress);

  vqTimeStamp stamp;
  const vqString startTime(stamp.FormatLong(false, ReadClock(app.clockSource.load())));
  vqString startLine("Server started at: ");
  startLine << startTime;
  SayLine(startLine);
  vqString portLine("Listening on port ");
  portLine << app.chatPort.load();
  SayLine(portLine);
  Report(app, 0, "SPPC server started", portLine.c_str());
  SayLine("");

  app.SetShared(app.sessionServerText, addresses.listText);
  app.SetShared(app.sessionStartText, startTime);
  // Cleared before the server runs: a partner let in at once starts a receive run that sets it.
  app.receiveThreadRunning = 0;

  const int32_t started = StartThreadRun(sessions, server, sessions.serverThreadRecord);
  if (started != kThreadNoError) {
    SayLine("Cannot start chat server");
    if (started == kThreadCreateError) {
      Report(app, 0, "Error starting SPPC server", "Cannot initialize SPPC server thread");
    } else {
      Report(app, 0, "Error starting SPPC server", "Cannot initialize SPPC server thread",
             ThreadErrorText(started));
    }
    // Nobody would accept a partner who connects now: the line is closed.
    server.Close();
    frame.SetConnectionIndicator(0, 0);
    return;
  }
  frame.WriteStatusBar(wxString("Hosting chat Session"), 0);
  app.hosting = 1;
}
