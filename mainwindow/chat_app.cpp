#include "mainwindow/chat_app.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/startup.h"
#include "mainwindow/chat_app_start.h"
#include "mainwindow/start_main_frame.h"
#include "support/files/message_box.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/program_message_box.h"

namespace {

// The program's one dispatcher, made before the frame and kept until the toolkit ends.
std::shared_ptr<GuiDispatcher> gProgramDispatcher;

}  // namespace

bool ChatApp::OnInit() {
  std::vector<std::string> args;
  for (const wxString& arg : argv.GetArguments()) {
    const wxCharBuffer bytes = arg.fn_str();
    args.emplace_back(bytes.data() != nullptr ? bytes.data() : "");
  }
  return StartChatApp(args);
}

bool StartChatApp(const std::vector<std::string>& args) {
  gProgramDispatcher = std::make_shared<GuiDispatcher>();
  InstallMessageBoxHandler(gProgramDispatcher);

  std::vector<const char*> argumentVector;
  for (const std::string& arg : args) argumentVector.push_back(arg.c_str());
  argumentVector.push_back(nullptr);
  // Start-up leaves the new state in gAppGlobals too; the frame owns it from here on (and, when
  // the toolkit ends without the close, its destructor stops and releases everything).
  vqString refusal;
  std::unique_ptr<AppGlobals> app(
      InitApplication(static_cast<int>(args.size()), argumentVector.data(), &refusal));
  if (!app) {
    vqMessageBox::Show(refusal.IsEmpty() ? "Cannot start Quorin: not enough memory"
                                         : refusal.c_str(),
                       nullptr, nullptr);
    return false;
  }
  OpenMainFrame(std::move(app), gProgramDispatcher);
  return true;
}

wxAppConsole* CreateChatApp() { return new (std::nothrow) ChatApp(); }
