/*
 * Works through the services one stage at a time, entering a stage only when its flag is nonzero
 * at that moment. A stop that returns 0 ends the run silently, with the later services untouched.
 * Otherwise the run closes with one outcome, told to the conversation, the status bar and the
 * report by SayEnded or SayServerOpen.
 */
#include "mainwindow/end_session_steps.h"

#include <string>

#include "app/app_globals.h"
#include "app/report.h"
#include "app/window_services.h"

namespace {

constexpr const char* kHostAgainQuestion =
    "You have ended your chat host session.\n Would you like to host another chat session?";

}  // namespace

EndSessionSteps::EndSessionSteps(AppGlobals& app, WindowServices& windows, Question hostAgain)
    : app_(app), windows_(windows), hostAgain_(std::move(hostAgain)) {}

void EndSessionSteps::Run(int ask) {
  app_.roomStatsPending = 0;

  if (app_.transferActive.load() != 0 && windows_.StopFileTransfer(0, 1, 0) == 0) return;

  if (app_.receiveThreadRunning.load() != 0) {
    if (windows_.StopSppcTk(1, 1) == 0) return;
    // Without hosting there is no server stage left, so the client wording closes the run here.
    if (app_.hosting.load() == 0) {
      SayEnded("All chat client services have been shutdown",
               "All SPPC client services have been shutdown");
      return;
    }
  }

  if (app_.hosting.load() != 0) {
    // An empty callback counts as No; calling it would throw.
    if (ask != 0 && hostAgain_ && hostAgain_(kHostAgainQuestion)) {
      SayServerOpen();
      return;
    }
    windows_.StopSppcServer(1, 0);
  }
  // Also reached when nothing was running or only a transfer was stopped.
  SayEnded("All chat services have been shutdown", "All SPPC services have been shutdown");
}

void EndSessionSteps::Say(const char* text) { windows_.AppendConversation(text, kBlack); }

void EndSessionSteps::SayEnded(const char* line, const char* report) {
  Say((std::string(line) + "\n").c_str());
  windows_.WriteStatusBar(line, 0);
  Report(app_, 0, report);
}

// The server goes on listening: the lines it showed when hosting began.
void EndSessionSteps::SayServerOpen() {
  const vqString server = app_.CopyShared(app_.sessionServerText);
  const std::string port = std::to_string(app_.chatPort.load());
  Say((std::string("Chat server open on host ") + server.c_str() + "Listening on port " + port +
       "\n" + "\n")
          .c_str());

  std::string oneLine = std::string("SPPC server open on host ") + server.c_str();
  // The search resumes at the erased index because the next character has moved there: in "a\r\nb"
  // both breaks are found at 1, leaving "ab".
  for (size_t at = oneLine.find_first_of("\r\n"); at != std::string::npos;
       at = oneLine.find_first_of("\r\n", at)) {
    oneLine.erase(at, 1);
  }
  Report(app_, 0, oneLine.c_str(), ("Listening on port " + port).c_str());
  windows_.WriteStatusBar("Hosting chat Session", 0);
}
