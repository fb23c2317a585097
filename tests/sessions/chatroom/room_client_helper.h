// A chatroom member for the tests: an AppGlobals set up as the chatroom dialog leaves it (server,
// port and user name stored, the password as the session key and sealed in roomPassword), with
// recorded windows and the session objects, whose chatroom client thread logs on to a test server.
#pragma once

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "sessions/control/session_objects.h"
#include "tests/common/recording_windows.h"

using Kind = RecordingWindows::Kind;

class RoomClient {
 public:
  // `timeoutSeconds` is AppGlobals::sessionTimeout, the wait before each read.
  RoomClient(const std::string& user, const std::string& password, int port,
             int timeoutSeconds = 10);
  ~RoomClient();
  RoomClient(const RoomClient&) = delete;
  RoomClient& operator=(const RoomClient&) = delete;

  // Starts the log-on run. False when it could not be started.
  bool Start();
  // True once the run has ended by itself.
  bool WaitForEnd();
  // What Run returned (-99 while it has not ended). REQUIRES: WaitForEnd returned true.
  int Result();
  // Start, WaitForEnd and Result; -99 when the run did not start or end.
  int LogOn();

  SessionObjects& Objects() { return *app.sessions; }
  vqThreadRecord*& Slot() { return Objects().roomClientThreadRecord; }

  // Sends a chat line as the chat panel does (a socket of its own on the chat peer's handle).
  int SendLine(const std::string& text);
  // A typing notice as the chat panel's input sends it.
  int SendTyping();

  std::vector<std::string> Reports() const { return windows.Texts(Kind::kStatusLine); }
  std::vector<std::string> EventTexts() const { return windows.Texts(Kind::kEventText); }
  std::vector<std::string> Conversation() const { return windows.Texts(Kind::kConversation); }
  bool Reported(const std::string& part) const;
  // Wait until a conversation line equal to `text` / containing `part` was shown.
  bool WaitForConversation(const std::string& text);
  bool WaitForConversationPart(const std::string& part);
  // True when the log-on left nothing behind: its socket closed, the chat peer's handles -1, no
  // session flags, no receive thread.
  bool LeftNothing();

  RecordingWindows windows;  // outlives `app`, which reports through it
  AppGlobals app;
};

// The room password the test server and its members share.
inline constexpr char kRoomPassword[] = "the room password";

// True when some text of `texts` contains `part`.
bool AnyContains(const std::vector<std::string>& texts, const std::string& part);
