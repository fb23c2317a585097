// Callers that connect to the chat line and then say nothing, or trickle their bytes, hold nobody
// but themselves: a real partner gets its session at once, each of them is let go at its own
// deadline, and a caller past the server's bounds is refused at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "chat_line_helper.h"
#include "tests/common/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// True while the host has neither sent anything on `handle` nor closed it.
bool StillOpen(int handle) {
  vqSocket probe;
  return probe.WaitReadable(handle, 0, 0) == 0;
}

// Waits up to `seconds` for the host to close `handle` (anything it sent before is dropped).
bool ClosedWithin(int handle, int seconds) {
  vqSocket reader;
  uint8_t buffer[256];
  const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    if (reader.WaitReadable(handle, 1, 0) != 1) continue;
    if (reader.Receive(handle, buffer, sizeof buffer, 1, 0, 0) <= 0) return true;
  }
  return false;
}

// Connects `count` callers to the line; with `firstByte`, each sends the first byte of a frame and
// then nothing more.
std::vector<int> ConnectCallers(ChatLine& line, int count, bool firstByte) {
  std::vector<int> callers;
  vqSocket writer;
  const uint8_t byte = 0xFE;
  for (int i = 0; i < count; ++i) {
    const int handle = line.ConnectRaw();
    if (handle < 0) break;
    callers.push_back(handle);
    if (firstByte) (void)writer.Send(handle, &byte, 1);
  }
  return callers;
}

void CloseCallers(std::vector<int>& callers) {
  for (int& handle : callers) vqSocket::CloseHandleRef(handle);
}

TEST(ChatCallersTest, SilentAndSlowCallersDelayNoPartner) {
  constexpr int kFirstFrameSeconds = 15;  // outlasts a partner's key derivations under a sanitizer
  ChatLine line;
  line.host.app.authTimeout = 120;
  line.host.app.waits.callerFirstFrameMs = kFirstFrameSeconds * 1000;
  ASSERT_TRUE(line.Host());
  const Clock::time_point start = Clock::now();  // before the first caller's deadline was set

  std::vector<int> silent;
  for (int i = 0; i < 20; ++i) {
    silent.push_back(line.ConnectRaw());
    ASSERT_GE(silent.back(), 0);
  }
  // The start of a first frame, one byte a second: never whole by its deadline.
  const int slow = line.ConnectRaw();
  ASSERT_GE(slow, 0);
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    vqSocket writer;
    const uint8_t byte = 0xFE;
    while (!stop && writer.Send(slow, &byte, 1) == 1) {
      for (int i = 0; i < 10 && !stop; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return line.host.ReportCount("Established SPPC connection") == 21; }));

  // The partner is served at once, while every silent caller still waits.
  ASSERT_TRUE(line.Open());
  EXPECT_LT(SecondsSince(start), kFirstFrameSeconds);
  for (int handle : silent) EXPECT_TRUE(StillOpen(handle));
  // The host counts its client once the session it started runs.
  EXPECT_TRUE(WaitUntil([&] { return line.host.app.connectedClients.load() == 1; }));

  // Each silent caller, and the slow one, is let go at its first frame's deadline, long before
  // the authentication time-out.
  for (int handle : silent) EXPECT_TRUE(ClosedWithin(handle, kFirstFrameSeconds + 30));
  EXPECT_TRUE(ClosedWithin(slow, kFirstFrameSeconds + 30));
  EXPECT_LT(SecondsSince(start), kFirstFrameSeconds + 30);
  stop = true;
  trickle.join();
  EXPECT_EQ(line.host.ReportCount("SPPC auth failed"), 21u);
  // The partner's session is not touched by any of it.
  EXPECT_TRUE(line.host.SessionRunning());
  CloseCallers(silent);
  int closing = slow;
  vqSocket::CloseHandleRef(closing);
}

// Whether every caller thread or the lobby is taken, the next caller is closed at once instead of
// waiting for a place.
TEST(ChatCallersTest, ACallerPastTheBoundsIsRefusedAtOnce) {
  struct Case {
    const char* what;
    int held;        // callers that take every place
    bool firstByte;  // they spoke: each holds a caller thread
    const char* why;
  };
  const Case cases[] = {
      {"every caller thread taken", kMaxCallersLetIn, true, "Too many callers being let in"},
      {"the lobby full", static_cast<int>(kMaxWaitingCallers), false,
       "Too many callers waiting to be let in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatLine line;
    line.host.app.authTimeout = 120;
    line.host.app.waits.callerFirstFrameMs = 60000;
    ASSERT_TRUE(line.Host());
    std::vector<int> held = ConnectCallers(line, c.held, c.firstByte);
    ASSERT_EQ(held.size(), static_cast<size_t>(c.held));
    ASSERT_TRUE(WaitUntil([&] {
      return line.host.ReportCount("Established SPPC connection") == held.size();
    }));
    std::vector<int> next = ConnectCallers(line, 1, true);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(ClosedWithin(next[0], 20));
    EXPECT_TRUE(line.host.WaitForReport(c.why));
    EXPECT_EQ(line.host.ReportCount("SPPC connection refused"), 1u);
    for (int handle : held) EXPECT_TRUE(StillOpen(handle));
    CloseCallers(next);
    CloseCallers(held);
  }
}

}  // namespace
