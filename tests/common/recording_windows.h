// RecordingWindows: a WindowServices double that keeps every call with its arguments and the
// thread that made it, for tests of everything below the windows. Thread-safe: workers call it
// while the test reads and waits.
//
// Set up with AppGlobals: `app.windows = &recorder;` and keep the recorder alive until the
// AppGlobals is gone (the thread hooks report through it while it is destroyed).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/window_services.h"

class RecordingWindows : public WindowServices {
 public:
  enum class Kind {
    kStatusLine,      // AppendStatusWindowLine: text, a = lockStream, b = newlineFirst
    kStatusBar,       // WriteStatusBar: text, a = lockStream
    kBusy,            // SetBusyIndicator: a = busy, b = lockStream
    kConnection,      // SetConnectionIndicator: a = state, b = lockStream
    kConversation,    // AppendConversation: text, colour
    kMinimisedQuery,  // IsMinimised
    kEventText,       // AppendEventText: text
    kMessage,         // ShowMessage: text
    kStopFileTransfer,  // a = force, b = ask, c = reportFlag; asked = the question was put
    kStopServer,        // StopSppcServer: a = force, b = ask
    kStopReceive,       // StopSppcTk: a = force, b = ask
    kStopMail,          // StopSendmail: a = force, b = ask
  };

  struct Call {
    explicit Call(Kind kind_, std::string text_ = std::string(), int a_ = 0, int b_ = 0,
                  int c_ = 0)
        : kind(kind_), text(std::move(text_)), a(a_), b(b_), c(c_) {}
    Kind kind;
    std::string text;
    int a = 0;
    int b = 0;
    int c = 0;
    Rgb colour;
    bool asked = false;
    std::thread::id thread;
  };

  // Runs in place of a stop (9-12) once the question, if any, was answered yes. Tests of the
  // sessions point it at the real stop cores. `reportFlag` is 0 for the stops that have none.
  using StopHandler = std::function<int(Kind stop, int force, int ask, int reportFlag)>;

  // ---- WindowServices ----
  int AppendStatusWindowLine(const char* text, int lockStream, int newlineFirst) override;
  int WriteStatusBar(const char* text, int lockStream) override;
  int SetBusyIndicator(int busy, int lockStream) override;
  int SetConnectionIndicator(int state, int lockStream) override;
  void AppendConversation(const char* text, Rgb textColour) override;
  bool IsMinimised() override;
  void AppendEventText(const char* text) override;
  void ShowMessage(const char* text) override;
  int StopFileTransfer(int force, int ask, int reportFlag) override;
  int StopSppcServer(int force, int ask) override;
  int StopSppcTk(int force, int ask) override;
  int StopSendmail(int force, int ask) override;

  // ---- Reading what was recorded ----
  std::vector<Call> Calls() const;
  std::vector<Call> CallsOf(Kind kind) const;
  // The texts of the calls of one kind, in call order.
  std::vector<std::string> Texts(Kind kind) const;
  // How many calls of `kind` so far have `part` somewhere in their text.
  size_t CountContaining(Kind kind, const std::string& part) const;
  // Waits until `predicate` holds for the calls so far (checked at every new call), at most
  // `timeout`. Returns whether it held.
  bool WaitFor(const std::function<bool(const std::vector<Call>&)>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Waits until `count` calls of `kind` were recorded.
  bool WaitForCount(Kind kind, size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void Clear();

  // ---- Setting the answers ----
  void SetMinimised(bool minimised);
  // The answer to every question a stop with ask 1 puts (default yes).
  void SetAnswer(bool yes);
  void SetStopHandler(StopHandler handler);
  // Runs on the calling thread before each call is recorded (outside the recorder's lock), so that
  // a test can hold a caller at that point. Set while no call comes.
  using CallHook = std::function<void(const Call& call)>;
  void SetCallHook(CallHook hook);
  // After this, 1-4 return 0 (the windows are closing); calls are still recorded.
  void SetClosing(bool closing);

 private:
  // Keeps the call; returns whether the windows are closing.
  bool Record(Call call);
  int Stop(Kind kind, int force, int ask, int reportFlag);

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Call> calls_;
  bool minimised_ = false;
  bool answerYes_ = true;
  bool closing_ = false;
  StopHandler stopHandler_;
  CallHook callHook_;
};
