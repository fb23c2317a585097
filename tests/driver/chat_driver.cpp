// chat_driver: one chat session of this program, hosted or joined, driven from standard input and
// shown on standard output, so that another implementation of the chat protocol (or a test) can
// run against it.
//
//   chat_driver --host PORT | --connect ADDRESS:PORT --key KEY --name NAME
//               [--mode N] [--level N] [--auth-timeout S]
//
// The host listens on 127.0.0.1 (`--host 0` takes a free port and first prints "port<TAB>N").
// Once the session has started ("session<TAB>started"), each line of input is sent as a chat line,
// "/type CODE" sends a typing notice with that key code, and "/end" or the end of input ends the
// session. Every call the program makes on its windows prints as one line: a kind word ("report",
// "status", "bar", "light", "busy", "conv", "event", "message", "stop"), a tab and the text with
// backslash, newline and tab escaped; "conv" lines end with a tab and the colour as #RRGGBB.
// The driver exits 0 after a session that started and ended (from either side), 1 when none
// started, 2 on bad arguments.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "app/app_globals.h"
#include "app/banner.h"
#include "app/report.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chat/server_stop.h"
#include "sessions/chat/session_end.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/recording_windows.h"

namespace {

constexpr int kPollMs = 20;

enum ExitCode { kCleanEnd = 0, kNoSession = 1, kBadArguments = 2 };

std::mutex outputLock;

std::string Escaped(const char* text) {
  std::string out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    switch (*p) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += *p; break;
    }
  }
  return out;
}

void PrintLine(const std::string& kind, const std::string& text) {
  std::lock_guard<std::mutex> hold(outputLock);
  std::cout << kind << '\t' << text << '\n' << std::flush;
}

// The windows of the driver: every call is printed as it comes, and kept as the recorder does.
class PrintingWindows : public RecordingWindows {
 public:
  int AppendStatusWindowLine(const char* text, int lockStream, int newlineFirst) override {
    // A line of its own is a report; a continuation is the partner's keystroke echo.
    PrintLine(newlineFirst != 0 ? "report" : "status", Escaped(text));
    return RecordingWindows::AppendStatusWindowLine(text, lockStream, newlineFirst);
  }
  int WriteStatusBar(const char* text, int lockStream) override {
    PrintLine("bar", Escaped(text));
    return RecordingWindows::WriteStatusBar(text, lockStream);
  }
  int SetBusyIndicator(int busy, int lockStream) override {
    PrintLine("busy", std::to_string(busy));
    return RecordingWindows::SetBusyIndicator(busy, lockStream);
  }
  int SetConnectionIndicator(int state, int lockStream) override {
    PrintLine("light", std::to_string(state));
    return RecordingWindows::SetConnectionIndicator(state, lockStream);
  }
  void AppendConversation(const char* text, Rgb colour) override {
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
    PrintLine("conv", Escaped(text) + "\t" + hex);
    RecordingWindows::AppendConversation(text, colour);
  }
  void AppendEventText(const char* text) override {
    PrintLine("event", Escaped(text));
    RecordingWindows::AppendEventText(text);
  }
  void ShowMessage(const char* text) override {
    PrintLine("message", Escaped(text));
    RecordingWindows::ShowMessage(text);
  }
  int StopFileTransfer(int force, int ask, int reportFlag) override {
    PrintLine("stop", "file transfer");
    return RecordingWindows::StopFileTransfer(force, ask, reportFlag);
  }
  int StopSppcServer(int force, int ask) override {
    PrintLine("stop", "chat server");
    return RecordingWindows::StopSppcServer(force, ask);
  }
  int StopSppcTk(int force, int ask) override {
    PrintLine("stop", "session");
    return RecordingWindows::StopSppcTk(force, ask);
  }
  int StopSendmail(int force, int ask) override {
    PrintLine("stop", "mail");
    return RecordingWindows::StopSendmail(force, ask);
  }
};

struct Options {
  bool host = false;
  int port = -1;
  std::string address;
  std::string key;
  std::string name;
  int mode = 1;
  int level = 6;
  int authTimeout = 30;
};

bool ParseNumber(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

bool Parse(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (flag == "--host") {
      options->host = true;
      if (!ParseNumber(value, 0, 65535, &options->port)) return false;
    } else if (flag == "--connect") {
      const std::string target = value;
      const size_t colon = target.rfind(':');
      if (colon == std::string::npos || colon == 0) return false;
      options->address = target.substr(0, colon);
      if (!ParseNumber(target.c_str() + colon + 1, 1, 65535, &options->port)) return false;
    } else if (flag == "--key") {
      options->key = value;
    } else if (flag == "--name") {
      options->name = value;
    } else if (flag == "--mode") {
      if (!ParseNumber(value, 1, 3, &options->mode)) return false;
    } else if (flag == "--level") {
      if (!ParseNumber(value, 0, 9, &options->level)) return false;
    } else if (flag == "--auth-timeout") {
      if (!ParseNumber(value, 1, 3600, &options->authTimeout)) return false;
    } else {
      return false;
    }
  }
  const size_t keyLength = options->key.size();
  return options->port >= 0 && !options->name.empty() &&
         options->name.size() <= static_cast<size_t>(kMaxScreenNameLength) &&
         keyLength >= static_cast<size_t>(kMinKeyLength) &&
         keyLength <= static_cast<size_t>(kMaxKeyLength);
}

// Lines of standard input, read on a thread of their own so that the session's end is noticed
// while no line comes. The reader is left behind at exit, blocked in its read.
class InputLines {
 public:
  InputLines() {
    std::thread([this] {
      std::string line;
      while (std::getline(std::cin, line)) Push(line, false);
      Push(std::string(), true);
    }).detach();
  }
  // The next line within `ms`: true with `*line` set, or with `*ended` at the end of input.
  bool Next(int ms, std::string* line, bool* ended) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!changed_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return !lines_.empty(); })) {
      return false;
    }
    *ended = lines_.front().second;
    *line = lines_.front().first;
    lines_.pop_front();
    return true;
  }

 private:
  void Push(const std::string& line, bool end) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.emplace_back(line, end);
    changed_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::pair<std::string, bool>> lines_;
};

bool RunEnded(SessionObjects& objects, vqThreadRecord* const& slot) {
  std::lock_guard<std::mutex> hold(objects.recordLock);
  return slot == nullptr || slot->State() == kThreadExited;
}

bool SessionLive(AppGlobals& app) {
  SessionObjects& objects = *app.sessions;
  std::lock_guard<std::mutex> hold(objects.recordLock);
  const vqThreadRecord* run = objects.receiveThreadRecord;
  return app.connected.load() != 0 || (run != nullptr && run->State() != kThreadExited);
}

// Hosts until a partner's session starts; false when the line could not be hosted or ended first.
bool HostSession(AppGlobals& app, int port) {
  SessionObjects& objects = *app.sessions;
  if (objects.serverThread.OpenListenSocket(port, kLoopback) != 0) return false;
  PrintLine("port", std::to_string(LocalPort(objects.serverThread.Handle())));
  if (StartThreadRun(objects, objects.serverThread, objects.serverThreadRecord) != kThreadNoError) {
    return false;
  }
  for (;;) {
    if (app.connectedClients.load() > 0) return true;
    if (RunEnded(objects, objects.serverThreadRecord)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

bool JoinSession(AppGlobals& app) {
  SessionObjects& objects = *app.sessions;
  if (StartThreadRun(objects, objects.clientThread, objects.clientThreadRecord) != kThreadNoError) {
    return false;
  }
  while (!RunEnded(objects, objects.clientThreadRecord)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  std::lock_guard<std::mutex> hold(objects.recordLock);
  return objects.clientThreadRecord->ExitValue() == 0;
}

// Sends what the input says until the session ends from either side.
void Converse(AppGlobals& app) {
  InputLines input;
  for (;;) {
    std::string line;
    bool ended = false;
    if (!input.Next(kPollMs * 10, &line, &ended)) {
      if (!SessionLive(app)) return;
      continue;
    }
    if (ended || line == "/end") {
      StopReceiveThread(app, 1);
      return;
    }
    if (line.rfind("/type ", 0) == 0) {
      int code = 0;
      if (!ParseNumber(line.c_str() + 6, 0, 0x7FFFFFFF, &code)) {
        PrintLine("error", "bad key code " + Escaped(line.c_str() + 6));
      } else if (SendTypingNotice(app, kGuiLock, code) == TypingNoticeResult::kSent) {
        PrintLine("typed", std::to_string(code));
      }
      continue;
    }
    vqString sent;
    if (SendChatText(app, kGuiLock, vqString(line.c_str()), &sent) == ChatSendResult::kSent) {
      PrintLine("sent", Escaped(sent.c_str()));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, &options)) {
    std::cerr << "usage: chat_driver --host PORT | --connect ADDRESS:PORT --key KEY --name NAME"
                 " [--mode 1-3] [--level 0-9] [--auth-timeout S]\n"
                 "  (a key of " << kMinKeyLength << " to " << kMaxKeyLength << " bytes)\n";
    return kBadArguments;
  }
  PrintingWindows windows;  // outlives `app`, which reports through it while it goes
  int result = kNoSession;
  {
    AppGlobals app;
    app.windows = &windows;
    app.statusOutputEnabled = 1;
    app.SetShared(app.sessionKey, options.key.c_str());
    app.SetShared(app.screenName, options.name.c_str());
    app.encryptionMode = options.mode;
    app.compressionLevel = options.level;
    app.authTimeout = options.authTimeout;
    app.sessionTimeout = options.authTimeout;
    app.enableAudio = 0;
    vqString banner;
    BuildDefaultBanner(banner);
    app.SetShared(app.bannerText, banner);
    AttachSessionObjects(app);
    windows.SetStopHandler([&app](RecordingWindows::Kind stop, int force, int, int) {
      if (stop == RecordingWindows::Kind::kStopServer) return StopChatServer(app, force);
      if (stop == RecordingWindows::Kind::kStopReceive) return StopReceiveThread(app, force);
      return 1;
    });

    bool started = false;
    if (options.host) {
      started = HostSession(app, options.port);
    } else {
      app.SetShared(app.serverAddress, options.address.c_str());
      app.chatPort = options.port;
      started = JoinSession(app);
    }
    if (started) {
      PrintLine("session", "started");
      Converse(app);
      while (SessionLive(app)) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
      PrintLine("session", "ended");
      result = kCleanEnd;
    }
    StopChatServer(app, 1);
    app.sessions.reset();
  }
  return result;
}
