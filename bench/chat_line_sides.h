// What the chat-line benchmarks set up alike: windows that show nothing, the two sides of a chat
// line in this process, and the host's listener on 127.0.0.1 with the client pointed at it.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "app/app_globals.h"
#include "app/window_services.h"
#include "sessions/chat/session_end.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/platform/socket_io.h"

inline constexpr char kBenchSessionKey[] = "a benchmark session key";

// Windows that show nothing. A benchmark that watches the conversation overrides
// AppendConversation.
class QuietWindows : public WindowServices {
 public:
  int AppendStatusWindowLine(const char*, int, int) override { return 1; }
  int WriteStatusBar(const char*, int) override { return 1; }
  int SetBusyIndicator(int, int) override { return 1; }
  int SetConnectionIndicator(int, int) override { return 1; }
  void AppendConversation(const char*, Rgb) override {}
  bool IsMinimised() override { return false; }
  void AppendEventText(const char*) override {}
  void ShowMessage(const char*) override {}
  int StopFileTransfer(int, int, int) override { return 1; }
  int StopSppcServer(int, int) override { return 1; }
  int StopSppcTk(int, int) override { return 1; }
  int StopSendmail(int, int) override { return 1; }
};

// One side of a chat line named `name`, in encryption `mode`, sound off, its session objects
// attached; its session runs are stopped before its state goes.
template <typename Windows>
struct ChatSide {
  ChatSide(const char* name, int mode) {
    app.windows = &windows;
    app.SetShared(app.sessionKey, kBenchSessionKey);
    app.SetShared(app.screenName, name);
    app.SetShared(app.bannerText, "Authorised partners only.\n");
    app.encryptionMode = mode;
    app.compressionLevel = 6;
    app.authTimeout = 30;
    app.sessionTimeout = 30;
    app.enableAudio = 0;
    AttachSessionObjects(app);
  }
  ~ChatSide() { app.sessions.reset(); }
  SessionObjects& Objects() { return *app.sessions; }

  Windows windows;  // outlives `app`
  AppGlobals app;
};

// Opens the host's listening socket on 127.0.0.1 at a port the system picks. The port, or 0 when
// none could be opened.
inline int OpenHostListener(SessionObjects& host) {
  SppcServerThread& server = host.serverThread;
  SocketAddress4 local{};
  if (server.OpenListenSocket(0, "127.0.0.1") != 0 ||
      !SocketLocalAddress(server.Handle(), &local)) {
    return 0;
  }
  return local.port;
}

// Points `client` at `port` on 127.0.0.1 and starts the host's server thread on the listener
// OpenHostListener opened. False when the thread did not start.
inline bool StartHosting(SessionObjects& host, AppGlobals& client, int port) {
  client.SetShared(client.serverAddress, "127.0.0.1");
  client.chatPort = port;
  return StartThreadRun(host, host.serverThread, host.serverThreadRecord) == kThreadNoError;
}

// Waits until `done` holds; false after `limitMs`. The waiter sleeps between looks (a spinning or
// yielding one would take a core from the threads it waits for), and the longer it has waited the
// longer it sleeps: 20 us at first, then half a percent of the time so far, at most 1 ms. So it
// adds at most about 0.5% to what it measures, and wakes a few hundred times over a long case
// instead of tens of thousands.
inline bool WaitUntil(const std::function<bool()>& done, int limitMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point until = start + std::chrono::milliseconds(limitMs);
  while (!done()) {
    const Clock::time_point now = Clock::now();
    if (now > until) return false;
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(now - start);
    const auto pause = std::clamp(waited / 200, std::chrono::microseconds(20),
                                  std::chrono::microseconds(1000));
    std::this_thread::sleep_for(pause);
  }
  return true;
}

// Whether the run in `slot` has ended (or none is there); its exit value into `*exitValue`.
inline bool RunEnded(SessionObjects& objects, vqThreadRecord* const& slot,
                     int* exitValue = nullptr) {
  std::lock_guard<std::mutex> hold(objects.recordLock);
  if (slot == nullptr || slot->State() != kThreadExited) return slot == nullptr;
  if (exitValue != nullptr) *exitValue = slot->ExitValue();
  return true;
}

// A host listening on 127.0.0.1 and a client pointed at it, in encryption `mode`.
template <typename Windows>
struct BenchLine {
  static constexpr int kWaitLimitMs = 30000;

  explicit BenchLine(int mode) : host("alice", mode), client("bob", mode) {
    port = OpenHostListener(host.Objects());
    ready = port != 0 && StartHosting(host.Objects(), client.app, port);
  }
  ~BenchLine() {
    client.app.sessions.reset();
    host.app.sessions.reset();
  }

  // Runs the client thread; true when it returned 0 (the welcome is in, its receive thread runs).
  bool Connect() {
    SessionObjects& objects = client.Objects();
    if (StartThreadRun(objects, objects.clientThread, objects.clientThreadRecord) !=
        kThreadNoError) {
      return false;
    }
    int result = -1;
    return WaitUntil([&] { return RunEnded(objects, objects.clientThreadRecord, &result); },
                     kWaitLimitMs) &&
           result == 0;
  }
  // Ends the session from the client and waits until both sides are done with it.
  bool End() {
    StopReceiveThread(client.app, 1);
    return WaitUntil([&] { return host.app.connected.load() == 0; }, kWaitLimitMs);
  }

  int port = 0;
  bool ready = false;
  ChatSide<Windows> host;
  ChatSide<Windows> client;
};

