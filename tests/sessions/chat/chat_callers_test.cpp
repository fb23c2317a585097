// Callers that connect to the chat line and then say nothing, or trickle their bytes, hold nobody
// but themselves: a real partner gets its session at once, each of them is let go at its own
// deadline, and a caller past the server's bounds is refused at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "chat_line_helper.h"
#include "sessions/chat/caller_places.h"
#include "sessions/chat/server_stop.h"
#include "tests/common/cscr_reference.h"
#include "tests/common/loopback_helper.h"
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

// True when the host has closed `handle` by now (anything it sent before is dropped).
bool ClosedNow(int handle) {
  vqSocket reader;
  uint8_t buffer[2048];
  while (reader.WaitReadable(handle, 0, 0) == 1) {
    if (reader.Receive(handle, buffer, sizeof buffer, 1, 0, 0) <= 0) return true;
  }
  return false;
}

void CloseCallers(std::vector<int>& callers) {
  for (int& handle : callers) vqSocket::CloseHandleRef(handle);
}

// The number at the start of `text`, or 0.
long LeadingCount(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The callers the host's lines say were let go before they proved the key.
long CallersLetGo(ChatSide& side) {
  long counted = 0;
  for (const std::string& text : side.Conversation()) {
    if (text.find("let go before they proved the key") != std::string::npos) {
      counted += LeadingCount(text);
    }
  }
  return counted;
}

TEST(ChatCallersTest, SilentAndSlowCallersDelayNoPartner) {
  constexpr int kKeyProofSeconds = 15;  // outlasts a partner's key derivations under a sanitizer
  ChatLine line;
  line.host.app.authTimeout = 120;
  line.host.app.waits.callerKeyProofMs = kKeyProofSeconds * 1000;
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

  // The partner is served at once, while every silent caller still waits.
  ASSERT_TRUE(line.Open());
  EXPECT_LT(SecondsSince(start), kKeyProofSeconds);
  for (int handle : silent) EXPECT_TRUE(StillOpen(handle));
  // The host counts its client once the session it started runs.
  EXPECT_TRUE(WaitUntil([&] { return line.host.app.connectedClients.load() == 1; }));

  // Each silent caller, and the slow one, is let go at its key-proof deadline, long before the
  // authentication time-out.
  for (int handle : silent) EXPECT_TRUE(ClosedWithin(handle, kKeyProofSeconds + 30));
  EXPECT_TRUE(ClosedWithin(slow, kKeyProofSeconds + 30));
  EXPECT_LT(SecondsSince(start), kKeyProofSeconds + 30);
  stop = true;
  trickle.join();
  // The partner's session is not touched by any of it.
  EXPECT_TRUE(line.host.SessionRunning());
  // The first is told in full, the others are counted (and told at the server's end at the
  // latest).
  EXPECT_EQ(StopChatServer(line.host.app, 1), 1);
  EXPECT_EQ(line.host.ReportCount("SPPC auth failed"), 1u);
  // Told in full: a failure of the exchange, or a refusal for want of room when the lobby filled.
  EXPECT_EQ(line.host.ReportCount("SPPC auth failed") +
                line.host.ReportCount("SPPC connection refused"),
            1u);
  EXPECT_EQ(CallersLetGo(line.host), 20);
  CloseCallers(silent);
  int closing = slow;
  vqSocket::CloseHandleRef(closing);
}

// Places for the tests that fill them all.
constexpr size_t kFewPlaces = 8;

// When every place is taken, a newcomer takes the place of the caller stalled longest past its
// grace: one that sent nothing, one that sent the start of a frame and no more, or one that went
// silent after the host's certificate. That caller is closed in order and, being the first let go
// after a quiet while, told in full in the words of a refusal for want of room, in the
// conversation as in the log.
TEST(ChatCallersTest, ANewcomerTakesThePlaceOfTheCallerStalledLongest) {
  RefFrame start;
  start.kind = RefKind('W', 'V');
  const Bytes startFrame = start.Encode();
  struct Case {
    const char* what;
    Bytes sent;  // what each held caller sends, then nothing
  };
  const Case cases[] = {
      {"nothing", {}},
      {"the first byte of a frame", {0xFE}},
      {"the start frame", startFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChatLine line;
    line.host.app.authTimeout = 120;
    line.host.app.waits.callerKeyProofMs = 60000;
    line.host.Objects().serverThread.SetPlaces(kFewPlaces);
    ASSERT_TRUE(line.Host());
    vqSocket writer;
    auto connect = [&] {
      const int handle = line.ConnectRaw();
      if (handle >= 0 && !c.sent.empty()) (void)writer.Send(handle, c.sent.data(), c.sent.size());
      return handle;
    };
    // The first stalls twice as long as the others.
    std::vector<int> held = {connect()};
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kBlockGraceMs));
    while (held.size() < kFewPlaces) held.push_back(connect());
    for (int handle : held) ASSERT_GE(handle, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(kBlockGraceMs + 50));
    std::vector<int> next = {connect()};
    ASSERT_GE(next[0], 0);

    EXPECT_TRUE(ClosedWithin(held[0], 10)) << "the caller stalled longest goes";
    // Told once the newcomer has its place, after the announcement of the caller.
    const std::string shown =
        "Connection from 127.0.0.1 refused: Too many callers waiting to be let in\n";
    EXPECT_TRUE(line.host.WaitForReport("Too many callers waiting to be let in"));
    EXPECT_TRUE(line.host.WaitForConversation(shown));
    EXPECT_TRUE(line.host.WaitForConversation("The chat session was not started\n"));
    const std::vector<std::string> lines = line.host.Conversation();
    EXPECT_EQ(std::vector<std::string>(std::find(lines.begin(), lines.end(), shown), lines.end()),
              (std::vector<std::string>{shown, "The chat session was not started\n"}));
    ASSERT_TRUE(WaitUntil([&] { return !line.host.Lights().empty(); }));
    EXPECT_EQ(line.host.Lights().back(), 0);
    EXPECT_FALSE(ClosedNow(next[0]));
    for (size_t i = 1; i < held.size(); ++i) EXPECT_FALSE(ClosedNow(held[i])) << i;
    EXPECT_EQ(line.host.ReportCount("SPPC connection refused"), 1u);
    CloseCallers(next);
    CloseCallers(held);
  }
}

// An address whose callers fail on their own (here: bytes that are not the protocol) is held
// back: while every place is taken, its next caller is closed at once instead of taking a stalled
// caller's place. Giving a place up for want of room counts nothing against an address. The
// partner, from another address, still gets in, also when it mistyped the key the first time and
// tries again at once.
TEST(ChatCallersTest, WhileEveryPlaceIsTakenAnAddressThatFailedOnItsOwnIsClosedAtOnce) {
  constexpr char kMistypedKey[] = "correct hrose";
  ChatLine line;
  line.host.app.authTimeout = 120;
  line.host.app.waits.callerKeyProofMs = 60000;
  line.host.app.waits.callerHoldBackMs = 60000;  // outlasts the test
  line.host.app.waits.callerHoldBackCapMs = 60000;
  line.host.Objects().serverThread.SetPlaces(kFewPlaces);
  ASSERT_TRUE(line.Host());
  // Two callers from 127.0.0.2 send junk: the second failure holds the address back.
  const Bytes junk(20, 0x5A);
  vqSocket writer;
  for (int i = 0; i < 2; ++i) {
    int handle = ConnectFrom("127.0.0.2", line.port);
    ASSERT_GE(handle, 0);
    (void)writer.Send(handle, junk.data(), junk.size());
    EXPECT_TRUE(ClosedWithin(handle, 10)) << i;
    vqSocket::CloseHandleRef(handle);
  }
  // Every place taken by silent callers from 127.0.0.3, past their grace.
  std::vector<int> held;
  while (held.size() < kFewPlaces) {
    held.push_back(ConnectFrom("127.0.0.3", line.port));
    ASSERT_GE(held.back(), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kFirstBlockGraceMs + 50));

  // The held-back address is closed at once; the callers keep their places.
  const int renewed = ConnectFrom("127.0.0.2", line.port);
  ASSERT_GE(renewed, 0);
  EXPECT_TRUE(ClosedWithin(renewed, 10));
  for (int handle : held) EXPECT_FALSE(ClosedNow(handle));
  // A newcomer from 127.0.0.3 itself takes a stalled caller's place, again and again: the places
  // its callers gave up count nothing against it.
  std::vector<int> more;
  for (int i = 0; i < 3; ++i) {
    more.push_back(ConnectFrom("127.0.0.3", line.port));
    ASSERT_GE(more.back(), 0);
    // One caller stalled before it went.
    EXPECT_TRUE(WaitUntil([&] {
      size_t closed = 0;
      for (int handle : held) closed += ClosedNow(handle) ? 1 : 0;
      for (size_t j = 0; j + 1 < more.size(); ++j) closed += ClosedNow(more[j]) ? 1 : 0;
      return closed == static_cast<size_t>(i + 1);
    }));
    EXPECT_FALSE(ClosedNow(more.back()));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * kFirstBlockGraceMs + 50));
  }

  // The partner mistypes the key, and gets in at its next try, each time in a stalled caller's
  // place.
  line.client.app.SetShared(line.client.app.sessionKey, kMistypedKey);
  EXPECT_EQ(line.Connect(), -1);
  more.push_back(ConnectFrom("127.0.0.3", line.port));
  std::this_thread::sleep_for(std::chrono::milliseconds(2 * kFirstBlockGraceMs + 50));
  line.client.app.SetShared(line.client.app.sessionKey, kTestKey);
  EXPECT_TRUE(line.Open());

  EXPECT_EQ(StopChatServer(line.host.app, 1), 1);
  CloseCallers(more);
  CloseCallers(held);
  int closing = renewed;
  vqSocket::CloseHandleRef(closing);
}

// Waits until nothing new has been recorded on `side`'s windows for `quietMs`, at most `limitMs`.
bool WaitQuiet(ChatSide& side, int quietMs, int limitMs) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(limitMs);
  size_t seen = side.windows.Calls().size();
  Clock::time_point lastChange = Clock::now();
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const size_t now = side.windows.Calls().size();
    if (now != seen) {
      seen = now;
      lastChange = Clock::now();
    } else if (Clock::now() - lastChange >= std::chrono::milliseconds(quietMs)) {
      return true;
    }
  }
  return false;
}

// A thousand callers that hang up at once, send a bad first frame, or the start frame and then go,
// leave a handful of lines, not a line or three each: the first told in full, the others counted;
// the partner still gets in.
TEST(ChatCallersTest, AFloodOfCallersThatNeverProveTheKeyLeavesAHandfulOfLines) {
  constexpr int kCallers = 1000;
  ChatLine line;
  ASSERT_TRUE(line.Host());
  RefFrame start;
  start.kind = RefKind('W', 'V');
  const Bytes startFrame = start.Encode();
  const Bytes junk(20, 0x5A);
  const size_t conversationBefore = line.host.Conversation().size();
  const size_t reportsBefore = line.host.Reports().size();
  const Clock::time_point began = Clock::now();
  vqSocket writer;
  for (int i = 0; i < kCallers; ++i) {
    int handle = line.ConnectRaw();
    ASSERT_GE(handle, 0) << "caller " << i;
    if (i % 3 == 1) (void)writer.Send(handle, junk.data(), junk.size());
    if (i % 3 == 2) (void)writer.Send(handle, startFrame.data(), startFrame.size());
    vqSocket::CloseHandleRef(handle);
  }
  const double connectSeconds = SecondsSince(began);
  ASSERT_TRUE(WaitQuiet(line.host, 2000, 120000));
  std::printf("%d callers connected in %.2f s\n", kCallers, connectSeconds);

  const size_t conversationLines = line.host.Conversation().size() - conversationBefore;
  const size_t reportLines = line.host.Reports().size() - reportsBefore;
  // The first caller's lines (three in the conversation, up to four reports) and a count or two.
  EXPECT_LE(conversationLines, 3u + 3u);
  EXPECT_LE(reportLines, 4u + 3u);
  // Told in full: a failure of the exchange, or a refusal for want of room when the lobby filled.
  EXPECT_EQ(line.host.ReportCount("SPPC auth failed") +
                line.host.ReportCount("SPPC connection refused"),
            1u);
  // The partner is served as ever.
  EXPECT_TRUE(line.Open());
  // The server's end tells what it had not told yet: every caller is counted once.
  EXPECT_EQ(StopChatServer(line.host.app, 1), 1);
  long counted = 0;
  size_t told = 0;
  for (const std::string& text : line.host.Conversation()) {
    if (text.find("let go before they proved the key") == std::string::npos) continue;
    counted += LeadingCount(text);
    ++told;
  }
  EXPECT_EQ(counted, kCallers - 1);
  EXPECT_LE(told, 3u);
  EXPECT_EQ(line.host.ReportCount("let go before they proved the key"), told);
  std::printf("lines after %d callers: %zu in the conversation, %zu reports\n", kCallers,
              conversationLines, reportLines);
}

}  // namespace
