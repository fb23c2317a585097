// The conversation pane under a partner's flood, in two forms.
//
// BM_ConversationFlood: 300,000 messages of one 1 KiB line each, shown as the main window shows
// them (ConversationTextCtrl::AppendShown, the event loop turning every 500 messages), into a pane
// with its own bound (the last 32 MiB of text) and, beside it in the same run, into one that keeps
// everything (as the pane did before it had a bound). Then View > Clear's two steps: the pane
// emptied, the freed memory given back to the system. Reported as counters: the process's
// resident memory before the flood, after it and after the Clear (MiB), and the GUI thread's
// longest step (ms). The time is the flood's.
//
// BM_KeysUnderFlood: a chat line between two sides in this process over 127.0.0.1; the partner
// floods 1,000 messages of one 1 KiB line, then 1,000 and 3,000 of one 60 KiB line (0 messages: a
// line at rest) while the event loop runs as the program's does and a key is typed into an input
// beside the pane every 20 ms, from a thread of its own through the display's test extension (as
// a keyboard types, whatever the window does). The key's handler hands a typing notice to the
// session's sender; a key's round trip ends when its notice reaches the partner. Reported: the
// round trip's median and maximum (ms), the keys typed (and any whose notice never came), and the
// resident memory before the flood, at its highest and after it (MiB). The time is the flood's,
// until the pane has shown its last line.
//
// Needs a display (`make bench` gives the benchmarks a virtual one); without one it fails, having
// measured nothing.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "chat_line_sides.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "mainwindow/font_codes.h"
#include "median.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chat/session_end.h"
#include "support/platform/freed_memory.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/toolkit_text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 300000;
constexpr double kMiB = 1024.0 * 1024.0;

double ResidentMiB() { return static_cast<double>(ResidentMemoryBytes()) / kMiB; }

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void TurnEventLoop() {
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

// A conversation pane in `frame`, with the main window's styles.
ConversationTextCtrl* NewPane(wxFrame* frame) {
  return new ConversationTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                  wxDefaultSize,
                                  wxHSCROLL | wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
}

// Argument 1: the pane's own bound; 0: no bound.
void BM_ConversationFlood(benchmark::State& state) {
  const bool bounded = state.range(0) == 1;
  const std::string body(1000, 'x');
  const wxColour partner(0, 0, 220);
  double before = 0, flooded = 0, cleared = 0, longest = 0, clearMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Quorin conversation bench", wxDefaultPosition,
                              wxSize(800, 600));
    ConversationTextCtrl* pane = NewPane(frame);
    if (!bounded) pane->SetBounds(SIZE_MAX, LONG_MAX);
    frame->Show();
    for (int i = 0; i < 20; ++i) TurnEventLoop();
    before = ResidentMiB();
    state.ResumeTiming();
    // Every 500 messages the event loop turns until the pane has shown what waits; each message
    // and each turn is a step of the GUI thread.
    auto step = [&](const std::function<void()>& work) {
      const auto start = Clock::now();
      work();
      longest = std::max(longest, MsSince(start));
    };
    for (int i = 0; i < kMessages; ++i) {
      step([&] {
        pane->AppendShown("bob Says>\n" + std::to_string(i) + " " + body + "\n\n", partner);
      });
      if (i % 500 != 0 && i + 1 < kMessages) continue;
      do {
        step(TurnEventLoop);
      } while (pane->HasWaitingText());
    }
    state.PauseTiming();
    flooded = ResidentMiB();
    const auto clearStart = Clock::now();
    pane->Clear();
    clearMs = std::chrono::duration<double, std::milli>(Clock::now() - clearStart).count();
    ReturnFreedMemoryToSystem();
    cleared = ResidentMiB();
    frame->Destroy();
    for (int i = 0; i < 20; ++i) TurnEventLoop();
    ReturnFreedMemoryToSystem();
    state.ResumeTiming();
  }
  state.counters["MiB_before"] = before;
  state.counters["MiB_after_flood"] = flooded;
  state.counters["MiB_after_clear"] = cleared;
  // The GUI thread's longest step: a message written (a drop of old lines included) or a turn of
  // the event loop that shows what waits; and the Clear.
  state.counters["longest_step_ms"] = longest;
  state.counters["clear_ms"] = clearMs;
  state.SetLabel(bounded ? "pane with its bound" : "pane keeping everything");
}
BENCHMARK(BM_ConversationFlood)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// ---- Keys under a flood ----

constexpr int kKeyEveryMs = 20;
constexpr int kFloodLimitMs = 600000;
// The flood is over once the pane's text has not changed for this long after the last message
// reached the windows.
constexpr int kSettledMs = 300;
// How long the line at rest is measured.
constexpr int kRestMs = 2000;

// The windows of the side that shows the flood: its conversation lines go to the pane on the GUI
// thread through a dispatcher, as the main window sends them.
class PaneWindows : public QuietWindows {
 public:
  void AppendConversation(const char* text, Rgb colour) override {
    const bool message = std::strstr(text, " Says>") != nullptr;
    dispatcher->RunOrPost([this, line = ToolkitUtf8(text), colour, message] {
      pane->AppendShown(line, ToColour(colour));
      if (message) ++messagesWritten;
    });
  }

  GuiDispatcher* dispatcher = nullptr;
  ConversationTextCtrl* pane = nullptr;
  std::atomic<int> messagesWritten{0};
};

// The windows of the side that floods: when each typing notice arrived.
class NoticeWindows : public QuietWindows {
 public:
  int WriteStatusBar(const char* text, int) override {
    if (std::strstr(text, " is typing") != nullptr) {
      std::lock_guard<std::mutex> hold(lock_);
      arrivals_.push_back(Clock::now());
    }
    return 1;
  }
  std::vector<Clock::time_point> Arrivals() const {
    std::lock_guard<std::mutex> hold(lock_);
    return arrivals_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Clock::time_point> arrivals_;
};

// Types a key every kKeyEveryMs from a thread of its own, through its own connection to the
// display, as a person's keyboard does whatever the window is doing; notes when it typed each.
class Typist {
 public:
  Typist() : thread_([this] { Run(); }) {}
  ~Typist() { Stop(); }

  // Stops typing; Typed is final once it returns.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  const std::vector<Clock::time_point>& Typed() const { return typed_; }

 private:
  void Run() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    const KeyCode key = XKeysymToKeycode(display, XK_k);
    Clock::time_point next = Clock::now();
    while (!stop_.load()) {
      std::this_thread::sleep_until(next);
      typed_.push_back(Clock::now());
      XTestFakeKeyEvent(display, key, True, CurrentTime);
      XTestFakeKeyEvent(display, key, False, CurrentTime);
      XFlush(display);
      next += std::chrono::milliseconds(kKeyEveryMs);
    }
    XCloseDisplay(display);
  }

  std::atomic<bool> stop_{false};
  std::vector<Clock::time_point> typed_;
  std::thread thread_;  // last: it starts once the members above exist
};

// Ends `loop` once `done` holds, and notes the highest resident memory meanwhile.
class FloodWatch : public wxTimer {
 public:
  FloodWatch(wxEventLoopBase& loop, std::function<bool()> done)
      : loop_(loop), done_(std::move(done)) {}

  double peakMiB = 0;

 protected:
  void Notify() override {
    peakMiB = std::max(peakMiB, ResidentMiB());
    if (!done_()) return;
    Stop();
    loop_.Exit();
  }

 private:
  wxEventLoopBase& loop_;
  std::function<bool()> done_;
};

// Arguments: the messages' length in bytes and their number.
void BM_KeysUnderFlood(benchmark::State& state) {
  const size_t length = static_cast<size_t>(state.range(0));
  const int messages = static_cast<int>(state.range(1));
  // Words of a few letters and spaces, as people write.
  std::string body;
  for (int word = 0; body.size() < length; ++word) {
    body += std::string(2 + word % 7, static_cast<char>('a' + word % 26)) + ' ';
  }
  body.resize(length);
  double before = 0, after = 0, peak = 0, median = 0, longest = 0;
  size_t keys = 0, missing = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Quorin keys under a flood", wxDefaultPosition,
                              wxSize(800, 600));
    ConversationTextCtrl* pane = NewPane(frame);
    auto* input = new wxTextCtrl(frame, wxID_ANY);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(pane, 1, wxEXPAND);
    sizer->Add(input, 0, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Raise();
    input->SetFocus();
    for (int i = 0; i < 50 && wxWindow::FindFocus() != input; ++i) {
      TurnEventLoop();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    GuiDispatcher dispatcher;
    ChatSide<PaneWindows> host("alice", 1);
    ChatSide<NoticeWindows> client("bob", 1);
    host.windows.dispatcher = &dispatcher;
    host.windows.pane = pane;
    AppGlobals& app = host.app;
    input->Bind(wxEVT_CHAR, [&app](wxKeyEvent& event) {
      event.Skip();
      (void)QueueTypingNotice(app, event.GetKeyCode());
    });
    const int port = OpenHostListener(host.Objects());
    SessionObjects& objects = client.Objects();
    int connected = -1;
    if (port == 0 || !StartHosting(host.Objects(), client.app, port) ||
        StartThreadRun(objects, objects.clientThread, objects.clientThreadRecord) !=
            kThreadNoError ||
        !WaitUntil([&] {
          std::lock_guard<std::mutex> hold(objects.recordLock);
          const vqThreadRecord* run = objects.clientThreadRecord;
          if (run == nullptr || run->State() != kThreadExited) return false;
          connected = run->ExitValue();
          return true;
        }, 30000) ||
        connected != 0 || !WaitUntil([&] { return app.connected.load() == 1; }, 30000)) {
      state.SkipWithError("no chat line");
      frame->Destroy();
      break;
    }
    for (int i = 0; i < 20; ++i) TurnEventLoop();
    before = ResidentMiB();
    state.ResumeTiming();

    std::atomic<bool> sent{false};
    std::thread flood([&] {
      for (int i = 0; i < messages; ++i) {
        const std::string line = "line " + std::to_string(i) + " " + body;
        if (SendChatText(client.app, 0, vqString(line.c_str())) != ChatSendResult::kSent) break;
      }
      sent = true;
    });
    const Clock::time_point start = Clock::now();
    long shownLength = -1;
    Clock::time_point changed = start;
    auto done = [&] {
      if (!sent.load() || host.windows.messagesWritten.load() < messages ||
          pane->HasWaitingText()) {
        return false;
      }
      if (messages == 0) return MsSince(start) > kRestMs;
      const long now = pane->GetLastPosition();
      if (now != shownLength) {
        shownLength = now;
        changed = Clock::now();
      }
      return MsSince(changed) > kSettledMs || MsSince(start) > kFloodLimitMs;
    };
    {
      wxGUIEventLoop loop;
      FloodWatch watch(loop, done);
      Typist typist;
      watch.Start(10);
      loop.Run();
      state.PauseTiming();
      typist.Stop();
      flood.join();
      after = ResidentMiB();
      peak = std::max(watch.peakMiB, after);
      // Every key's notice, the last ones' included, while the loop turns.
      const size_t typed = typist.Typed().size();
      const Clock::time_point waitStart = Clock::now();
      while (client.windows.Arrivals().size() < typed && MsSince(waitStart) < 10000) {
        TurnEventLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      const std::vector<Clock::time_point> arrived = client.windows.Arrivals();
      std::vector<double> trips;
      for (size_t i = 0; i < typed && i < arrived.size(); ++i) {
        trips.push_back(std::chrono::duration<double, std::milli>(arrived[i] -
                                                                   typist.Typed()[i]).count());
      }
      keys = trips.size();
      missing = typed - keys;
      median = keys > 0 ? Median(trips) : 0;
      longest = keys > 0 ? *std::max_element(trips.begin(), trips.end()) : 0;
    }
    StopReceiveThread(client.app, 1);
    WaitUntil([&] { return app.connected.load() == 0; }, 30000);
    client.app.sessions.reset();
    host.app.sessions.reset();
    dispatcher.Shutdown();
    frame->Destroy();
    for (int i = 0; i < 20; ++i) TurnEventLoop();
    ReturnFreedMemoryToSystem();
    state.ResumeTiming();
  }
  state.counters["key_median_ms"] = median;
  state.counters["key_max_ms"] = longest;
  state.counters["keys"] = static_cast<double>(keys);
  state.counters["keys_lost"] = static_cast<double>(missing);
  state.counters["MiB_before"] = before;
  state.counters["MiB_peak"] = peak;
  state.counters["MiB_after_flood"] = after;
  state.SetLabel(messages == 0 ? "at rest" : length > 4096 ? "60 KiB lines" : "1 KiB lines");
}
BENCHMARK(BM_KeysUnderFlood)
    ->Args({0, 0})
    ->Args({1024, 1000})
    ->Args({60 * 1024, 1000})
    ->Args({60 * 1024, 3000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

QUORIN_PLAIN_GLIB_BLOCKS_FROM_START();  // as the program starts

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    // A run that measured nothing is no success: a script running the benchmarks must see it.
    std::fprintf(stderr, "conversation_bench: no display, nothing measured\n");
    return 1;
  }
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  wxEntryCleanup();
  return 0;
}
