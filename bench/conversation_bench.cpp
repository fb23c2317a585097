// The conversation pane under a partner's flood: 300,000 messages of one 1 KiB line each, shown
// as the main window shows them (ConversationTextCtrl::AppendShown, the event loop turning every
// 500 messages), into a pane with its own bound (the last 32 MiB of text) and, beside it in the
// same run, into one that keeps everything (as the pane did before it had a bound). Then View >
// Clear's two steps: the pane emptied, the freed memory given back to the system.
//
// Reported as counters: the process's resident memory before the flood, after it and after the
// Clear (MiB), and the GUI thread's longest step (ms). The time is the flood's. Needs a display
// (`make bench` gives the benchmarks a virtual one); without one it fails, having measured nothing.
#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "mainwindow/conversation_text_ctrl.h"
#include "support/platform/freed_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 300000;
constexpr double kMiB = 1024.0 * 1024.0;

double ResidentMiB() { return static_cast<double>(ResidentMemoryBytes()) / kMiB; }

void TurnEventLoop() {
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

// Argument 1: the pane's own bound; 0: no bound.
void BM_ConversationFlood(benchmark::State& state) {
  const bool bounded = state.range(0) == 1;
  const wxString body(wxUniChar('x'), 1000);
  const wxColour partner(0, 0, 220);
  double before = 0, flooded = 0, cleared = 0, longest = 0, clearMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Quorin conversation bench", wxDefaultPosition,
                              wxSize(800, 600));
    auto* pane = new ConversationTextCtrl(frame, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                          wxDefaultSize,
                                          wxHSCROLL | wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
    if (!bounded) pane->SetBounds(SIZE_MAX, LONG_MAX);
    frame->Show();
    for (int i = 0; i < 20; ++i) TurnEventLoop();
    before = ResidentMiB();
    state.ResumeTiming();
    for (int i = 0; i < kMessages; ++i) {
      const auto start = Clock::now();
      pane->AppendShown("bob Says>\n" + wxString::Format("%d ", i) + body + "\n\n", partner);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (ms > longest) longest = ms;
      if (i % 500 == 0) TurnEventLoop();
    }
    TurnEventLoop();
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
  // The GUI thread's longest step: the longest message shown (a drop of old lines included),
  // and the Clear.
  state.counters["longest_append_ms"] = longest;
  state.counters["clear_ms"] = clearMs;
  state.SetLabel(bounded ? "pane with its bound" : "pane keeping everything");
}
BENCHMARK(BM_ConversationFlood)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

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
