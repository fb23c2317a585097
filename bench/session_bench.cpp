// A chat session between a host and a client in one process over 127.0.0.1 (sound off): the
// set-up, from the client's connect to the welcome received with its receive thread running, and
// the time of one chat line, from SendChatText to the partner's conversation line. Each is
// reported beside the floor of its key derivations, measured in the same run with the same
// Pbkdf2HmacSha1 calls back to back, and as the ratio to that floor:
//   set-up: 7 derivations of 66 bytes (the authentication exchange), then 6 of the session mode's
//           key length (the request, the welcome's header and its banner, each sealed and opened);
//   a chat line: 4 of the session mode's length (its header and its text, sealed and opened);
//   200 lines: 200 chat lines sent back to back, until the partner showed the last (800).
// One way throughout: each line is timed from its sending to its showing at the partner. Arguments:
// the encryption mode (1 or 3). The program prints, last, one line per figure: the median time,
// the median floor and the median of the repetitions' ratios with the lowest and highest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chat_line_sides.h"
#include "median.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chat/server_stop.h"
#include "sessions/chat/session_end.h"
#include "support/crypto/pbkdf2.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIterations = 1000;
constexpr size_t kExchangeKeyBytes = 66;
constexpr int kExchangeDerivations = 7;
constexpr int kSetUpSealDerivations = 6;
constexpr int kMessageDerivations = 4;
constexpr int kWaitLimitMs = 30000;
constexpr int kRunLines = 200;
constexpr int kDefaultRepetitions = 5;

// The windows of one side: only the conversation lines are counted, for the partner to wait on.
class CountingWindows : public QuietWindows {
 public:
  void AppendConversation(const char* text, Rgb) override {
    if (std::strstr(text, " Says>") == nullptr) return;
    std::lock_guard<std::mutex> hold(lock_);
    ++lines_;
    changed_.notify_all();
  }

  long Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  // Waits until more than `seen` chat lines were shown.
  bool WaitBeyond(long seen) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(kWaitLimitMs),
                             [&] { return lines_ > seen; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  long lines_ = 0;
};

using Side = ChatSide<CountingWindows>;

bool WaitFor(const std::function<bool()>& done) { return WaitUntil(done, kWaitLimitMs); }

using Line = BenchLine<CountingWindows>;

// Bytes derived for a seal in `mode`: the AES key and the HMAC key (8 x mode + 8 each) and the
// two-byte verifier; the salt is 4 x mode + 4 bytes.
size_t SessionKeyBytes(int mode) { return 2 * (8 * mode + 8) + 2; }
size_t SaltBytes(int mode) { return 4 * mode + 4; }

// One back-to-back run of the derivations (salts of the mode's length), in seconds.
double DerivationRun(const std::vector<size_t>& lengths, size_t saltLength) {
  const uint8_t salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t output[kExchangeKeyBytes];
  const Clock::time_point start = Clock::now();
  for (size_t length : lengths) {
    Pbkdf2HmacSha1(reinterpret_cast<const uint8_t*>(kBenchSessionKey), sizeof kBenchSessionKey - 1,
                   salt, saltLength, kIterations, output, length);
    benchmark::DoNotOptimize(output);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The floor is measured once per iteration, outside the timed part, so that both see the same
// load of the machine; the ratio is of the two totals.
void Report(benchmark::State& state, double totalSeconds, double floorSeconds) {
  const double iterations = state.iterations() > 0 ? static_cast<double>(state.iterations()) : 1;
  state.counters["floor_ms"] = floorSeconds * 1e3 / iterations;
  state.counters["ratio"] = floorSeconds > 0 ? totalSeconds / floorSeconds : 0;
}

void BM_SessionSetUp(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  std::vector<size_t> lengths(kExchangeDerivations, kExchangeKeyBytes);
  lengths.insert(lengths.end(), kSetUpSealDerivations, SessionKeyBytes(mode));
  Line line(mode);
  if (!line.ready) {
    state.SkipWithError("no chat line");
    return;
  }
  double total = 0;
  double floor = 0;
  for (auto _ : state) {
    floor += DerivationRun(lengths, SaltBytes(mode));
    const Clock::time_point start = Clock::now();
    const bool started = line.Connect();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!started || !line.End()) {
      state.SkipWithError("the session did not start or end");
      break;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  Report(state, total, floor);
}
BENCHMARK(BM_SessionSetUp)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChatLine(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const std::vector<size_t> lengths(kMessageDerivations, SessionKeyBytes(mode));
  Line line(mode);
  if (!line.ready || !line.Connect()) {
    state.SkipWithError("no session");
    return;
  }
  const vqString text("a chat line of ordinary length, sent and shown");
  double total = 0;
  double floor = 0;
  for (auto _ : state) {
    floor += DerivationRun(lengths, SaltBytes(mode));
    const long seen = line.host.windows.Lines();
    const Clock::time_point start = Clock::now();
    if (SendChatText(line.client.app, 0, text) != ChatSendResult::kSent ||
        !line.host.windows.WaitBeyond(seen)) {
      state.SkipWithError("the line did not arrive");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  Report(state, total, floor);
}
BENCHMARK(BM_ChatLine)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChatLines200(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const std::vector<size_t> lengths(size_t{kMessageDerivations} * kRunLines,
                                    SessionKeyBytes(mode));
  Line line(mode);
  if (!line.ready || !line.Connect()) {
    state.SkipWithError("no session");
    return;
  }
  const vqString text("a chat line of ordinary length, sent and shown");
  double total = 0;
  double floor = 0;
  for (auto _ : state) {
    floor += DerivationRun(lengths, SaltBytes(mode));
    const long seen = line.host.windows.Lines();
    const Clock::time_point start = Clock::now();
    bool sent = true;
    for (int i = 0; i < kRunLines && sent; ++i) {
      sent = SendChatText(line.client.app, 0, text) == ChatSendResult::kSent;
    }
    if (!sent || !WaitFor([&] { return line.host.windows.Lines() >= seen + kRunLines; })) {
      state.SkipWithError("the lines did not arrive");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
  }
  Report(state, total, floor);
}
BENCHMARK(BM_ChatLines200)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Passes everything to the console reporter and keeps, per case, each repetition's time and floor
// in milliseconds.
class FloorReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto floorMs = run.counters.find("floor_ms");
      if (floorMs == run.counters.end()) continue;
      Figures& figures = figures_[run.run_name.str()];
      figures.ms.push_back(run.GetAdjustedRealTime() *
                           benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                           benchmark::GetTimeUnitMultiplier(run.time_unit));
      figures.floorMs.push_back(floorMs->second.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // One line per case: "<case> session <ms> floor <ms> ratio <median> (<min>-<max>)".
  void PrintSummary() const {
    std::printf("\nsession / floor of its key derivations: median times; ratio: median of the "
                "repetitions' ratios (lowest-highest), below 1 is faster than the floor\n");
    for (const auto& [name, figures] : figures_) {
      std::vector<double> ratios;
      for (size_t i = 0; i < figures.ms.size() && i < figures.floorMs.size(); ++i) {
        if (figures.floorMs[i] > 0) ratios.push_back(figures.ms[i] / figures.floorMs[i]);
      }
      if (ratios.empty()) continue;
      std::printf("  %-32s session %8.3f ms  floor %8.3f ms  ratio %.2f (%.2f-%.2f)\n",
                  name.c_str(), Median(figures.ms), Median(figures.floorMs), Median(ratios),
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
    }
  }

 private:
  struct Figures {
    std::vector<double> ms;
    std::vector<double> floorMs;
  };
  std::map<std::string, Figures> figures_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = {
      argv[0], "--benchmark_repetitions=" + std::to_string(kDefaultRepetitions)};
  arguments.insert(arguments.end(), argv + 1, argv + argc);  // later flags win
  std::vector<char*> benchmarkArgv;
  for (std::string& a : arguments) benchmarkArgv.push_back(a.data());
  int benchmarkArgc = static_cast<int>(benchmarkArgv.size());
  benchmark::Initialize(&benchmarkArgc, benchmarkArgv.data());
  if (benchmark::ReportUnrecognizedArguments(benchmarkArgc, benchmarkArgv.data())) return 1;
  FloorReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  reporter.PrintSummary();
  return 0;
}
