// The End button's work: ends the running services in order (a file transfer, the live session,
// the hosting), each through the windows' stop with its question, and says what was ended in the
// conversation, the status bar and the report.
//
// Hosting ends with a question of its own (when asked): Yes keeps the chat server listening for
// the next partner. A No to a stop's question ends the whole End there. The session flags are
// cleared by the stops, not here.
//
// Thread safety: GUI thread (the stops put their questions there).
#pragma once

#include <functional>

class AppGlobals;
class WindowServices;

class EndSessionSteps {
 public:
  // Puts `text` to the user; true for yes.
  using Question = std::function<bool(const char* text)>;

  // `windows` gives the stops and takes the output; `hostAgain` asks whether to host another
  // session. All three must outlive the object.
  EndSessionSteps(AppGlobals& app, WindowServices& windows, Question hostAgain);

  // Runs the end; `ask` 0 skips the host-again question (the server is then stopped).
  void Run(int ask);

 private:
  void Say(const char* text);
  void SayEnded(const char* line, const char* report);
  void SayServerOpen();

  AppGlobals& app_;
  WindowServices& windows_;
  Question hostAgain_;
};
