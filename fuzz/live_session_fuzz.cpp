// The live session's receive steps against a partner sending arbitrary sealed messages
// (live_session_harness.h). Properties: the session ends within one step per message and one more
// (the end of the stream); every conversation line and the room statistics are text as a
// partner's text is shown (control characters as pictures, bad bytes as U+FFFD, no NUL), and every
// status-bar text is a one-line text.
#include <cstddef>
#include <cstdint>

#include "app/window_services.h"
#include "fuzz_file.h"
#include "live_session_harness.h"
#include "support/text/shown_text.h"

namespace {

bool IsShown(const char* text, ShownTextForm form) {
  const vqString bytes(text);
  return ShownText(bytes, form) == bytes;
}

// Windows that check what the session shows instead of showing it.
class CheckingWindows : public WindowServices {
 public:
  int AppendStatusWindowLine(const char*, int, int) override { return 1; }
  int WriteStatusBar(const char* text, int) override {
    FuzzCheck(IsShown(text, ShownTextForm::kName));
    return 1;
  }
  int SetBusyIndicator(int, int) override { return 1; }
  int SetConnectionIndicator(int, int) override { return 1; }
  void AppendConversation(const char* text, Rgb) override {
    FuzzCheck(IsShown(text, ShownTextForm::kLines));
  }
  bool IsMinimised() override { return false; }
  void AppendEventText(const char*) override {}
  void ShowMessage(const char*) override {}
  int StopFileTransfer(int, int, int) override { return 1; }
  int StopSppcServer(int, int) override { return 1; }
  int StopSppcTk(int, int) override { return 1; }
  int StopSendmail(int, int) override { return 1; }
};

// The most steps a session of `size` input bytes may take: a record holds at least 9 bytes, each
// gives one message, and the end of the stream takes one more step.
size_t MostSteps(size_t size) { return size / 9 + 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxFedStream) return 0;
  static CheckingWindows* windows = new CheckingWindows;
  static AppGlobals* app = [] {
    auto* made = new AppGlobals;  // no log: reports go nowhere
    made->windows = windows;
    SessionFixedSetup(*made);
    return made;
  }();
  app->SetShared(app->roomStatsText, "");
  const int steps = ReceiveRecordedSession(*app, data, size);
  if (steps < 0) return 0;
  FuzzCheck(steps >= 1 && static_cast<size_t>(steps) <= MostSteps(size));
  const vqString stats = app->CopyShared(app->roomStatsText);
  FuzzCheck(ShownText(stats, ShownTextForm::kLines) == stats);
  return 0;
}
