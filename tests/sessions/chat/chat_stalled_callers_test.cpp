// Strangers at the chat port that keep the partner out: callers that send the start frame of the
// authentication and then nothing, renewing their connection as soon as the host drops it. With
// the program's own deadlines for the time before the key is proven, a real partner connecting
// once a second is served within 5 s, every time.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "chat_line_helper.h"
#include "sessions/chat/session_end.h"
#include "support/net/socket.h"
#include "tests/common/cscr_reference.h"
#include "tests/common/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

// The goal is checked in full, 20 tries of each case, in the plain build. The sanitizer builds
// check the same bound on fewer tries: the server's rotation of the callers is the same there
// (measured under both, also on two loaded cores: served within 2.2 s at most), and each try of the
// 64-caller case holds a slot of the CI run for about two seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kTries = 5;
#else
constexpr int kTries = 20;
#endif
constexpr double kServedWithinSeconds = 5.0;

double SecondsFromStart(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The first message of the exchange (FORMAT.md): a control frame 'W' without payload.
Bytes StartFrame() {
  RefFrame frame;
  frame.kind = RefKind('W', 'V');
  return frame.Encode();
}

// `count` strangers on their own thread: each connects, sends the start frame and then nothing
// but reads what comes; as soon as the host drops one, it connects again.
class StalledCallers {
 public:
  StalledCallers(ChatLine& line, int count) : line_(line), handles_(count, -1) {
    thread_ = std::thread([this] { Run(); });
  }
  ~StalledCallers() {
    stop_ = true;
    thread_.join();
    for (int& handle : handles_) vqSocket::CloseHandleRef(handle);
  }
  // Connections made and their start frames sent, the first ones included.
  int Connections() const { return connections_.load(); }

 private:
  void Renew(int& handle) {
    vqSocket::CloseHandleRef(handle);
    handle = line_.ConnectRaw();
    if (handle < 0) return;
    const Bytes start = StartFrame();
    vqSocket writer;
    (void)writer.Send(handle, start.data(), static_cast<int>(start.size()));
    ++connections_;
  }

  void Run() {
    for (int& handle : handles_) Renew(handle);
    std::vector<pollfd> fds(handles_.size());
    uint8_t sink[4096];
    while (!stop_) {
      for (size_t i = 0; i < handles_.size(); ++i) {
        fds[i] = pollfd{handles_[i], POLLIN, 0};
      }
      if (poll(fds.data(), fds.size(), 20) <= 0) continue;
      for (size_t i = 0; i < handles_.size(); ++i) {
        if (handles_[i] < 0) {
          Renew(handles_[i]);
          continue;
        }
        if (fds[i].revents == 0) continue;
        vqSocket reader;
        // What the host sends (its certificate) is read and ignored; its close is the drop.
        if (reader.Receive(handles_[i], sink, sizeof sink, 1, 0, 0) <= 0) Renew(handles_[i]);
      }
    }
  }

  ChatLine& line_;
  std::vector<int> handles_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// One try of the partner: connects, gets its session, and ends it. The seconds it took to be
// served, or -1 when it was not.
double PartnerTry(ChatLine& line) {
  const Clock::time_point start = Clock::now();
  if (line.Connect() != 0) return -1;
  const double served = SecondsFromStart(start);
  (void)StopReceiveThread(line.client.app, 1);
  if (!line.host.WaitForSessionEnd()) return -1;
  return served;
}

void PartnerIsServedWhileCallersStall(int stalled) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  StalledCallers strangers(line, stalled);
  // The strangers hold their places before the partner first tries.
  ASSERT_TRUE(WaitUntil([&] { return strangers.Connections() >= stalled; }));

  std::vector<double> served;
  int refused = 0;
  for (int i = 0; i < kTries; ++i) {
    const Clock::time_point start = Clock::now();
    const double seconds = PartnerTry(line);
    if (seconds < 0 || seconds > kServedWithinSeconds) {
      ++refused;
    } else {
      served.push_back(seconds);
    }
    // Once a second, or at once when the try took longer.
    const auto next = start + std::chrono::seconds(1);
    if (Clock::now() < next) std::this_thread::sleep_until(next);
  }
  EXPECT_EQ(refused, 0) << "tries not served within " << kServedWithinSeconds << " s";
  if (!served.empty()) {
    std::sort(served.begin(), served.end());
    std::printf("%d stalled callers (%d connections): partner served in %.3f s at most, "
                "%.3f s median, %zu of %d tries\n",
                stalled, strangers.Connections(), served.back(), served[served.size() / 2],
                served.size(), kTries);
  }
}

TEST(ChatStalledCallersTest, EightStalledCallersRenewingKeepNoPartnerOut) {
  PartnerIsServedWhileCallersStall(8);
}

TEST(ChatStalledCallersTest, SixtyFourStalledCallersRenewingKeepNoPartnerOut) {
  PartnerIsServedWhileCallersStall(64);
}

}  // namespace
