// A chat line for the end-to-end tests: a host side ("alice") whose chat server listens on
// 127.0.0.1 (a free port), and connecting sides ("bob", or more) whose client thread connects to
// it. Every side has its own AppGlobals with the session objects, recorded windows, the test key,
// short pauses and sound off, so the whole protocol runs between real threads in one process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session_pair_helper.h"
#include "sessions/control/session_objects.h"
#include "tests/common/recording_windows.h"

using Kind = RecordingWindows::Kind;

// A side of the chat line with its session objects attached.
class ChatSide : public TestSide {
 public:
  explicit ChatSide(const char* screenName);
  // Stops every run of this side (forced) while its connection records still exist.
  ~ChatSide();

  SessionObjects& Objects() { return *app.sessions; }

  // Waits until a conversation line equal to `text` was shown.
  bool WaitForConversation(const std::string& text);
  // Waits until a report contains `part`.
  bool WaitForReport(const std::string& part);
  // Waits until the event window shows `text`.
  bool WaitForEvent(const std::string& text);
  // Every conversation line, event-window line or light state so far.
  std::vector<std::string> Conversation() const { return windows.Texts(Kind::kConversation); }
  std::vector<std::string> Events() const { return windows.Texts(Kind::kEventText); }
  std::vector<int> Lights() const;
  // Counts of the reports and conversation lines that contain `part`.
  size_t ReportCount(const std::string& part) const;
  size_t ConversationCount(const std::string& part) const;

  // True while a receive run is held and running, with `connected` set.
  bool SessionRunning();
  // Waits until this side's session has ended: its receive run (if any) has ended and
  // `connected` is clear.
  bool WaitForSessionEnd();
};

class ChatLine {
 public:
  ChatLine();
  ~ChatLine();
  ChatLine(const ChatLine&) = delete;
  ChatLine& operator=(const ChatLine&) = delete;

  // Opens alice's listening socket on 127.0.0.1 and a free port and starts the server run.
  bool Host();
  // Runs `side`'s client thread against the host's port (or `port`, when given) on `address` and
  // waits until it has ended. Returns what Run returned, or -99 when it did not end.
  int Connect(ChatSide& side, int port = 0, const char* address = "127.0.0.1");
  // Starts `side`'s client thread as Connect does, without waiting. False when it did not start.
  bool StartConnect(ChatSide& side, int port = 0, const char* address = "127.0.0.1");
  int Connect() { return Connect(client); }
  // Connect, then both sides' receive threads running.
  bool Open();
  // A raw connection to the host's port (the caller owns the descriptor), or -1.
  int ConnectRaw();

  // True while the server run is going.
  bool ServerRunning();
  // What the server run returned once it ended by itself, or -99.
  int WaitForServerEnd();

  int port = 0;
  ChatSide host;
  ChatSide client;
};

// Bytes as text, for comparing conversation lines.
inline std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
