// The live session's sender: what the windows hand over goes out whole and in order, also while it
// has to wait for a partner that reads slowly; a partner that takes nothing for the session's
// time-out ends the session with a line that says so; a stop of a stalled session is prompt and
// drops what waits; the queue has a bound. Alice's receive thread (and with it her sender) runs on
// one end of a connection over 127.0.0.1 with small buffers; bob, scripted, holds the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "live_session_helper.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/chat/session_end.h"
#include "sessions/chat/session_sender.h"
#include "sessions/control/wire_limits.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/wait_until.h"
#include "tests/sessions/session_test_helper.h"

namespace {

using TicketState = ChatLineTicket::State;

// Lines FillTheBuffers hands over behind the first that waits.
constexpr int kFillLinesBehind = 16;

// A session whose two ends have small socket buffers, so that a partner who does not read stops
// the sender after a few kilobytes; alice shows her keys. `timeoutSeconds` is alice's wait for
// the partner to take more.
class StallableSession : public LiveSession {
 public:
  explicit StallableSession(int timeoutSeconds) {
    opened = Open() && ShrinkSocketBuffers(local.Peer().socketHandle.load()) &&
             ShrinkSocketBuffers(partner.Peer().socketHandle.load());
    local.Peer().timeoutSeconds = timeoutSeconds;
    local.app.allowViewableKey = 1;
    opened = opened && Start();
  }

  AppGlobals& App() { return local.app; }

  // Hands over chat lines of `size` bytes until one has not gone out after a moment, then a few
  // more behind it: on a slow machine the first that waits may still go out, but no buffer takes
  // them all. Returns the ticket of the last line (null when every line went out).
  std::shared_ptr<ChatLineTicket> FillTheBuffers(size_t size = 8000) {
    int behind = -1;
    std::shared_ptr<ChatLineTicket> last;
    for (int i = 0; i < 500 && behind < kFillLinesBehind; ++i) {
      std::shared_ptr<ChatLineTicket> ticket;
      const std::string line = "filler " + std::to_string(i) + " " + std::string(size, '.');
      if (QueueChatText(App(), kGuiLock, vqString(line.c_str()), &ticket) !=
          ChatSendResult::kQueued) {
        return nullptr;
      }
      last = ticket;
      if (behind >= 0) {
        ++behind;
      } else if (ticket->Wait(100) == TicketState::kQueued) {
        behind = 0;
      }
    }
    return behind >= 0 ? last : nullptr;
  }

  bool opened = false;
};

std::string Numbered(const char* word, int i) { return std::string(word) + std::to_string(i); }

TEST(SessionSenderTest, LinesAndNoticesGoOutWholeInTheOrderTheyWereHandedOver) {
  StallableSession session(300);
  ASSERT_TRUE(session.opened);
  AppGlobals& app = session.App();
  // Handed over faster than a partner who reads late takes them: most wait in the queue.
  constexpr int kPairs = 30;
  std::vector<std::shared_ptr<ChatLineTicket>> tickets;
  for (int i = 0; i < kPairs; ++i) {
    std::shared_ptr<ChatLineTicket> ticket;
    const std::string line = Numbered("line ", i) + " " + std::string(3000, 'x');
    ASSERT_EQ(QueueChatText(app, kGuiLock, vqString(line.c_str()), &ticket),
              ChatSendResult::kQueued);
    tickets.push_back(ticket);
    ASSERT_EQ(QueueTypingNotice(app, 'a' + i % 26), TypingNoticeResult::kQueued);
  }
  for (int i = 0; i < kPairs; ++i) {
    SCOPED_TRACE(i);
    const ReceivedMessage line = session.Receive();
    ASSERT_TRUE(line.Whole());
    ASSERT_EQ(line.head.Letter(), 'S');
    EXPECT_EQ(line.body.substr(0, line.body.find(' ', 5)), Numbered("line ", i));
    EXPECT_STREQ(line.head.SenderName(), "alice");
    const ReceivedMessage notice = session.Receive();
    ASSERT_TRUE(notice.Whole());
    ASSERT_EQ(notice.head.Letter(), 'T');
    EXPECT_EQ(notice.head.value.Get(), static_cast<uint32_t>('a' + i % 26));
  }
  for (const std::shared_ptr<ChatLineTicket>& ticket : tickets) {
    EXPECT_EQ(ticket->Wait(5000), TicketState::kSent);
  }
  EXPECT_TRUE(session.PartnerHearsNothing(100));
  EXPECT_EQ(session.ReportCount("Error"), 0u);
  EXPECT_EQ(app.connected.load(), 1);
}

TEST(SessionSenderTest, APartnerThatTakesNothingEndsTheSessionAfterItsTimeOut) {
  StallableSession session(1);
  ASSERT_TRUE(session.opened);
  AppGlobals& app = session.App();
  const std::shared_ptr<ChatLineTicket> stuck = session.FillTheBuffers();
  ASSERT_NE(stuck, nullptr);
  ASSERT_EQ(QueueTypingNotice(app, 'z'), TypingNoticeResult::kQueued);

  ASSERT_TRUE(session.WaitForRunEnd());
  EXPECT_EQ(session.RunResult(), -1);
  EXPECT_EQ(stuck->Outcome(), TicketState::kNotSent);
  const std::vector<std::string> lines = session.ConversationTexts();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "Error sending text message\n");
  EXPECT_EQ(lines.back(), "bob has taken no message for 1 second\nEnding chat session\n\n");
  EXPECT_EQ(session.ReportCount("bob SPPC send timed out"), 1u);
  // The sender has said why: no line claims that the partner went.
  EXPECT_EQ(session.ReportCount("has disconnected"), 0u);
  // The session is over and says so.
  EXPECT_EQ(app.connected.load(), 0);
  EXPECT_EQ(app.chatPeer.socketHandle.load(), -1);
  std::shared_ptr<ChatLineTicket> later;
  EXPECT_EQ(QueueChatText(app, kGuiLock, vqString("anyone?"), &later),
            ChatSendResult::kNotConnected);
}

// The stop no longer waits on a send that the partner does not take: the sender is stopped first
// and the disconnect request waits only a moment.
TEST(SessionSenderTest, StoppingAStalledSessionIsPromptAndDropsWhatWaits) {
  StallableSession session(300);
  ASSERT_TRUE(session.opened);
  AppGlobals& app = session.App();
  const std::shared_ptr<ChatLineTicket> stuck = session.FillTheBuffers();
  ASSERT_NE(stuck, nullptr);
  std::shared_ptr<ChatLineTicket> waiting;
  ASSERT_EQ(QueueChatText(app, kGuiLock, vqString("behind it"), &waiting),
            ChatSendResult::kQueued);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(StopReceiveThread(app, 0), 1);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, kPromptSeconds);
  EXPECT_EQ(stuck->Outcome(), TicketState::kNotSent);
  EXPECT_EQ(waiting->Outcome(), TicketState::kNotSent);
  EXPECT_EQ(app.connected.load(), 0);
  EXPECT_EQ(app.chatPeer.socketHandle.load(), -1);
  EXPECT_EQ(session.ReportCount("send timed out"), 0u);
  // The stop is the user's: the line it cut short is not called an error.
  for (const std::string& line : session.ConversationTexts()) {
    EXPECT_EQ(line.find("Error"), std::string::npos) << line;
  }
}

// Where frame headers (check word, a length a sealed header may have, kind 'S','V', value 0)
// start in `bytes`. Inside sealed bytes such a run of 18 fixed bytes does not happen by chance.
std::vector<size_t> FrameStarts(const Bytes& bytes) {
  static const uint8_t kind[4] = {0x56, 0x53, 0, 0};
  std::vector<size_t> starts;
  for (size_t at = 0; at + 20 <= bytes.size(); ++at) {
    const uint8_t* p = bytes.data() + at;
    if (p[0] != 0xFE || p[1] != 0xFE || p[2] != 0 || p[3] != 0 || p[6] != 0 || p[7] != 0) continue;
    if (!std::equal(kind, kind + 4, p + 8)) continue;
    if (std::all_of(p + 12, p + 20, [](uint8_t b) { return b == 0; })) starts.push_back(at);
  }
  return starts;
}

// A stop that cuts a message short leaves the stream out of step: nothing more goes out on it, so
// the partner never reads the disconnect request as the rest of the unfinished body. The partner
// reads slowly but steadily, before the stop and after it: the stop comes part way through a long
// line, and the connection soon has room again for the stop's disconnect request, which waits a
// moment for it. Its receive buffer is larger than a loopback segment, so that what it reads is
// announced to the sender at once.
TEST(SessionSenderTest, AStopPartWayThroughAMessageSendsNothingMoreOnTheConnection) {
  constexpr size_t kPartWay = 64 * 1024;  // of the line's body, before the stop
  LiveSession session;
  ASSERT_TRUE(session.Open());
  const int partner = session.partner.Peer().socketHandle.load();
  ASSERT_TRUE(SetSocketBuffers(session.local.Peer().socketHandle.load(), 16 * 1024, 16 * 1024));
  ASSERT_TRUE(SetSocketBuffers(partner, 16 * 1024, 128 * 1024));
  ASSERT_TRUE(session.Start());
  AppGlobals& app = session.local.app;

  std::atomic<size_t> count{0};
  Bytes received;
  std::thread reader([&] {
    vqSocket socket;
    uint8_t chunk[16 * 1024];
    for (;;) {
      const long got = socket.Receive(partner, chunk, sizeof chunk, 1, 20, 0);
      if (got <= 0) return;  // the end of the connection
      received.insert(received.end(), chunk, chunk + got);
      count = received.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  // A line that seals to far more than the buffers hold and the partner takes meanwhile: random
  // letters and signs compress little.
  std::mt19937 rng(61);
  std::string text(kMaxBodyPlain - 1024, 'a');
  for (char& c : text) c = static_cast<char>('!' + rng() % 94);
  std::shared_ptr<ChatLineTicket> ticket;
  ASSERT_EQ(QueueChatText(app, kGuiLock, vqString(text.c_str()), &ticket),
            ChatSendResult::kQueued);
  const bool partWay = WaitUntil([&] { return count.load() >= kPartWay; });
  const bool cutShort = ticket->Outcome() == TicketState::kQueued;

  EXPECT_EQ(StopReceiveThread(app, 0), 1);
  reader.join();
  ASSERT_TRUE(partWay);
  ASSERT_TRUE(cutShort) << "the line went out whole before the stop";
  EXPECT_EQ(ticket->Outcome(), TicketState::kNotSent);
  // The line's own frame alone: no disconnect request behind its torn body.
  const std::vector<size_t> starts = FrameStarts(received);
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts.size(), 1u) << "a frame followed the torn body at byte " << starts.back()
                               << " of " << received.size();
  EXPECT_EQ(session.ReportCount("Sending SPPC DC request"), 0u);
  EXPECT_EQ(app.chatPeer.socketHandle.load(), -1);
}

TEST(SessionSenderTest, TheQueueHoldsABoundedNumberOfMessages) {
  StallableSession session(300);
  ASSERT_TRUE(session.opened);
  AppGlobals& app = session.App();
  ASSERT_NE(session.FillTheBuffers(), nullptr);
  size_t queued = 0;
  while (queued <= kSendQueueLimit &&
         QueueTypingNotice(app, 'k') == TypingNoticeResult::kQueued) {
    ++queued;
  }
  // The rest of the room went to notices (the lines behind the one on its way still wait, but on
  // a slow machine a few of them may have gone out before the buffers were full).
  EXPECT_LE(queued, kSendQueueLimit);
  EXPECT_GE(queued, kSendQueueLimit - kFillLinesBehind - 1);
  std::shared_ptr<ChatLineTicket> refused;
  EXPECT_EQ(QueueChatText(app, kGuiLock, vqString("one more"), &refused), ChatSendResult::kFailed);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(session.ConversationTexts().back(), "Error sending text message\n");
  EXPECT_EQ(session.ReportCount("The session takes no more messages now"), 1u);
  EXPECT_EQ(StopReceiveThread(app, 0), 1);
}

}  // namespace
