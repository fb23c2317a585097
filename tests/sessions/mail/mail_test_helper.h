// What the mail thread tests share: an AppGlobals that invites bob on behalf of alice through a
// mail server on 127.0.0.1, with its windows recorded, and a run of its mail thread to the end.
#pragma once

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "tests/common/recording_windows.h"

// The invitation's body as the Invitation panel writes it: CRLF lines, the empty line that ends
// the header first, and lines a careless sender would let end the message early.
inline constexpr const char* kInviteBody =
    "\r\nHello bob,\r\n.\r\n..two dots\r\n.. and more\r\nJoin me on 127.0.0.1 port 2073.\r\n";

class MailRunner {
 public:
  // Exit value of Send for a run that did not start or did not end.
  static constexpr int kNoExit = -100;

  explicit MailRunner(int port);

  // Starts the program's mail thread, waits for it to end (at most 30 s), drops its record
  // without a report and returns its exit value. `seconds` gets how long the run took.
  int Send(double* seconds = nullptr);
  // Starts the mail thread and leaves it running; false when it did not start.
  bool Start();

  std::vector<std::string> Events() const {
    return windows.Texts(RecordingWindows::Kind::kEventText);
  }
  // Every status-window line so far, one text (reports of several lines keep their "\r\n").
  std::string Reports() const;

  RecordingWindows windows;  // before `app`: the hooks report through it while app goes
  AppGlobals app;
};

// True when some text of `texts` contains `part`.
bool AnyContains(const std::vector<std::string>& texts, const std::string& part);
