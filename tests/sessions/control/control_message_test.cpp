/*
 * Drives whole control messages across connected sockets and checks the bytes on the wire and the
 * reports each failure leaves. A header is sealed, framed and sent; a body follows it sealed but
 * without a frame of its own, and the receiver learns the body's size from the header's value. One
 * kind of pair has the program's code at both ends, the other leaves one end raw so that a test
 * can read the bytes as sent. The connection's byte counters, its socket handle and the side's
 * report list are the shared state that the checks read after the calls.
 */
#include "sessions/control/control_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "session_pair_helper.h"
#include "sessions/control/framing.h"
#include "sessions/control/sealing.h"
#include "support/threads/thread.h"
#include "tests/common/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(ControlMessageTest, AMessageWithABodyArrivesWholeAndIsCountedOnBothSides) {
  SidePair pair;
  ASSERT_TRUE(pair.Open());
  const std::string text = "Hello, partner!";
  ASSERT_EQ(SendControlMessage(pair.host.app, 0, pair.host.socket, pair.host.Peer(), "send text",
                               'S', 0, reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<uint32_t>(text.size())),
            1);
  ReceivedMessage message = ReceiveMessage(pair.client);
  ASSERT_TRUE(message.Whole());
  EXPECT_EQ(message.head.Letter(), 'S');
  EXPECT_STREQ(message.head.SenderName(), "host");
  EXPECT_EQ(message.raw, 1);
  EXPECT_EQ(message.unsealed, 1);
  EXPECT_EQ(message.body, text);
  // The sealed text: its level-6 stream (15 bytes compress to 23) in mode 1.
  const uint64_t header = 20 + 303;
  // For this text that is 23 + 21 = 44 bytes, so 367 bytes cross the wire in all. The 21 is what
  // sealing in mode 1 adds to a stream.
  const uint64_t body = Compress2(FromText(text), 6).size() + 21;
  EXPECT_EQ(message.head.value.Get(), body);
  EXPECT_EQ(pair.host.Peer().bytesSent.load(), header + body);
  EXPECT_EQ(pair.client.Peer().bytesReceived.load(), header + body);
  EXPECT_TRUE(pair.host.Reports().empty());
  EXPECT_TRUE(pair.client.Reports().empty());
}

TEST(ControlMessageTest, TheWireImageOfASealedHeaderFrame) {
  // The sealed header is pinned in known_answer_test.cpp; here it goes through the frame.
  RawPair pair;
  ASSERT_TRUE(pair.Open());
  TestSide& side = pair.side;
  ControlHeader header;
  header.Build("alice", 'S', 42, FixedEntropy);
  vqByteBuffer sealed;
  vqCipherError code;
  ASSERT_EQ(EncryptControlHeaderWith(FixedSettings(1, 6), header, &sealed, &code),
            SealStatus::kOk);
  ASSERT_EQ(SendFramedMessage(side.app, 0, side.socket, side.Peer(), "SPPC TK", sealed), 1);
  // 303 does not depend on the header's content: zlib's stored form adds 11 bytes to the 271, and
  // sealing adds 21.
  const Bytes wire = ReadExactly(pair.raw, 20 + 303);
  ASSERT_EQ(wire.size(), 323u);
  // The frame header in little-endian words: 65278, then the payload size 0x12F = 303, then the
  // letters V and S, then eight zero bytes.
  EXPECT_EQ(ToHex(Bytes(wire.begin(), wire.begin() + 20)),
            "fefe0000" "2f010000" "56530000" "0000000000000000");
  EXPECT_TRUE(Bytes(wire.begin() + 20, wire.end()) == ToBytes(sealed));

  // The program's own form, with its settings and the system's entropy: whatever the salt, the
  // block is the reference seal of the header's stored stream under it.
  header.Build("alice", 'S', 42);
  ASSERT_EQ(EncryptControlHeader(side.app, 0, header, &sealed, &code), 1);
  ASSERT_EQ(SendFramedMessage(side.app, 0, side.socket, side.Peer(), "SPPC TK", sealed), 1);
  const Bytes second = ReadExactly(pair.raw, 20 + 303);
  ASSERT_EQ(second.size(), 323u);
  const Bytes block(second.begin() + 20, second.end());
  const uint8_t* image = reinterpret_cast<const uint8_t*>(&header);
  EXPECT_EQ(ToHex(block), ToHex(ReferenceBlock(1, kTestKey, SaltOf(block),
                                               Compress2(Bytes(image, image + 271), 0))));
}

TEST(ControlMessageTest, SealingFailuresAreReportedAndNothingIsSent) {
  struct Case {
    const char* what;
    int mode;
    const char* key;
    std::vector<std::string> reports;
  };
  const Case cases[] = {
      {"mode 0 configured", 0, kTestKey,
       {"Error encrypting SPPC BL", CipherErrorName(vqCipherError::kBadMode),
        "Error encrypting SPPC CT HDR"}},
      {"key of 5 bytes", 1, "short",
       {"Error encrypting SPPC BL", CipherErrorName(vqCipherError::kPasswordTooShort)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawPair pair;
    ASSERT_TRUE(pair.Open());
    TestSide& side = pair.side;
    side.app.encryptionMode = c.mode;
    side.app.SetShared(side.app.sessionKey, c.key);
    // Sealing comes before the first send, so a failure there returns 0 and leaves the connection
    // unused; a failed send returns -1 instead.
    EXPECT_EQ(SendControlMessage(side.app, 0, side.socket, side.Peer(), "send text", 'S', 0,
                                 reinterpret_cast<const uint8_t*>("hi"), 2),
              0);
    EXPECT_EQ(SendDisconnectRequest(side.app, 0, side.socket, side.Peer()), 0);
    for (const std::string& report : c.reports) EXPECT_TRUE(side.Reported(report)) << report;
    EXPECT_TRUE(side.Reported("Sending SPPC DC request"));
    EXPECT_TRUE(side.Reported("Cannot disconnect SPPC client"));
    EXPECT_TRUE(side.Reported("Error encrypting SPPC DC HDR"));
    EXPECT_EQ(side.Peer().bytesSent.load(), 0u);
    // Nothing reached the wire.
    vqSocket probe;
    uint8_t byte;
    EXPECT_LT(probe.ReceiveWait(pair.raw, &byte, 1, 0, 100000), 1);
  }
}

TEST(ControlMessageTest, UnsealingFailuresNameTheirCause) {
  struct Case {
    const char* what;
    Bytes block;
    std::vector<std::string> reports;
    // The codes a case accepts. Another key can show up either as a wrong password or as a tag
    // mismatch, so that case lists both.
    std::vector<vqCipherError> codes;
  };
  ControlHeader header;
  header.Build("bob", 'S', 0, FixedEntropy);
  const uint8_t* image = reinterpret_cast<const uint8_t*>(&header);
  const Bytes stream = Compress2(Bytes(image, image + 271), 6);
  // 270 bytes unseal as a block and are refused only afterwards, for not being a header's size;
  // 272 bytes already fail in the block step. Both leave the code at kOk, so there the reports
  // alone name the cause.
  const Case cases[] = {
      {"another key", SealStream(stream, 1, "a different key"),
       {"Error decrypting SPPC BL", "Error decrypting SPPC CT HDR"},
       {vqCipherError::kWrongPassword, vqCipherError::kTagMismatch}},
      {"a block in clear", SealStream(stream, 0),
       {"Error decrypting SPPC BL", "Error decrypting SPPC CT HDR",
        CipherErrorName(vqCipherError::kBadMode)},
       {vqCipherError::kBadMode}},
      {"270 bytes", SealStream(Compress2(Bytes(image, image + 270), 6)),
       {"Error decrypting SPPC CT HDR", "Invalid CM SPPC CT HDR"}, {vqCipherError::kOk}},
      {"272 bytes", SealStream(Compress2(Bytes(272, 'x'), 6)),
       {"Error decrypting SPPC BL", "BL UC failed", "Error decrypting SPPC CT HDR",
        CipherErrorName(vqCipherError::kOk)},
       {vqCipherError::kOk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestSide side("carol");
    ControlHeader out;
    // A filled header makes a partial write visible: a failed call must leave all of its bytes as
    // they were.
    out.Build("untouched", 'C', 9, FixedEntropy);
    const ControlHeader before = out;
    vqByteBuffer buffer;
    ASSERT_EQ(buffer.Assign(c.block.data(), static_cast<uint32_t>(c.block.size())), 1);
    // Starts as a code that no case lists, so a call that does not set it fails the check.
    vqCipherError code = vqCipherError::kNoMemory;
    EXPECT_EQ(DecryptControlHeader(side.app, 1, &out, &buffer, &code), 0);
    EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), code), c.codes.end());
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    for (const std::string& report : c.reports) EXPECT_TRUE(side.Reported(report)) << report;
    // Of the two cases with kOk only the 270-byte one has two reports, so this picks it out: its
    // block did unseal, and the block-level report must be missing.
    if (c.codes[0] == vqCipherError::kOk && c.reports.size() == 2) {
      EXPECT_FALSE(side.Reported("Error decrypting SPPC BL"));
    }
  }
}

TEST(ControlMessageTest, MessagesFromTwoThreadsNeverInterleave) {
  SidePair pair;
  ASSERT_TRUE(pair.Open());
  constexpr int kPerThread = 1000;
  // Message i is the tag, the number and i % 97 more tags, so 100 gives A100AAA, and the receiver
  // can rebuild the exact text it expects.
  auto sender = [&](char tag) {
    int failures = 0;
    for (int i = 0; i < kPerThread; ++i) {
      // Bodies of different lengths, so that a body cut into by another message shows.
      std::string text = std::string(1, tag) + std::to_string(i) + std::string(i % 97, tag);
      if (SendControlMessage(pair.host.app, 0, pair.host.socket, pair.host.Peer(), "send text",
                             'S', 0, reinterpret_cast<const uint8_t*>(text.data()),
                             static_cast<uint32_t>(text.size())) != 1) {
        ++failures;
      }
    }
    return failures;
  };
  std::atomic<int> failures{0};
  // Each thread adds its total once, at its end, so failures is complete only after both joins.
  std::thread a([&] { failures += sender('A'); });
  std::thread b([&] { failures += sender('B'); });

  int next[2] = {0, 0};
  bool whole = true;
  for (int n = 0; n < 2 * kPerThread && whole; ++n) {
    ReceivedMessage message = ReceiveMessage(pair.client);
    // The test for an empty body also guards the read of body[0] below.
    whole = message.Whole() && message.unsealed == 1 && !message.body.empty();
    if (!whole) break;
    const int t = message.body[0] == 'A' ? 0 : 1;
    const char tag = t == 0 ? 'A' : 'B';
    // Each tag has its own counter: the two senders may alternate in whatever way, but the
    // messages of one sender must arrive in the order sent.
    const int i = next[t]++;
    whole = message.body == std::string(1, tag) + std::to_string(i) + std::string(i % 97, tag);
  }
  // A broken stream stops the reading: the senders must not wait for a reader that has gone.
  if (!whole) pair.client.Peer().CloseConnection();
  a.join();
  b.join();
  EXPECT_TRUE(whole) << "after " << next[0] << " and " << next[1] << " messages";
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(next[0], kPerThread);
  EXPECT_EQ(next[1], kPerThread);
  EXPECT_EQ(pair.host.Peer().bytesSent.load(), pair.client.Peer().bytesReceived.load());
}

// A worker that waits for the next frame with the receive thread's fixed idle wait and, once
// that wait fails, still tries every other call on the session.
class WaitingReceiver : public vqThread {
 public:
  // Keeps only a reference, so the side must outlive the worker.
  explicit WaitingReceiver(TestSide& side) : side_(side) {}
  std::atomic<bool> entered{false};
  // 2 is a result the test does not expect from these calls, so one that was not reached shows.
  std::atomic<int> result{2};
  std::atomic<int> frameSent{2};
  std::atomic<int> rawSent{2};
  std::atomic<int> rawReceived{2};
  std::atomic<int> messageSent{2};

 protected:
  int Run(vqThreadRecord*) override {
    // Set just before the wait, not in it, which is why the test sleeps a little longer after
    // seeing it.
    entered = true;
    vqByteBuffer buffer;
    result = ReceiveFramedMessage(side_.app, 1, side_.socket, side_.Peer(), "SPPC TK", &buffer,
                                  nullptr, 1);
    // Fills the buffer again, so that the sends below have four bytes to offer and cannot fail for
    // want of data.
    EXPECT_EQ(buffer.Assign("late", 4), 1);
    frameSent = SendFramedMessage(side_.app, 1, side_.socket, side_.Peer(), "SPPC TK", buffer);
    rawSent = SendRawData(side_.app, 1, side_.socket, side_.Peer(), "SPPC TK", buffer);
    rawReceived = ReceiveRawData(side_.app, 1, side_.socket, side_.Peer(), "SPPC TK", 4, &buffer);
    messageSent = SendControlMessage(side_.app, 1, side_.socket, side_.Peer(), "SPPC TK", 'u', 0,
                                     nullptr, 0);
    return result;
  }

 private:
  TestSide& side_;
};

TEST(ControlMessageTest, ACancelledReceiverLeavesSilentlyAndItsCancellerSaysGoodbye) {
  SidePair pair;
  ASSERT_TRUE(pair.Open());
  TestSide& host = pair.host;
  // Two hours: only the cancel can bring the worker back within the limit below.
  ASSERT_EQ(host.app.waits.receiveIdleMs.load(), 7200 * 1000);

  WaitingReceiver receiver(host);
  vqThreadRecord* record = receiver.Create();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return receiver.entered.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into its wait

  const auto start = Clock::now();
  // The results are read straight after this, so the test relies on Cancel not returning until Run
  // has finished.
  EXPECT_EQ(receiver.Cancel(record), 0);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0);
  // Every call of the cancelled worker fails at once, silently, and sends nothing.
  EXPECT_EQ(receiver.result.load(), -1);
  EXPECT_EQ(receiver.frameSent.load(), -1);
  EXPECT_EQ(receiver.rawSent.load(), -1);
  // The raw receive reports its failure as 0, where the other calls give -1.
  EXPECT_EQ(receiver.rawReceived.load(), 0);
  EXPECT_EQ(receiver.messageSent.load(), -1);
  EXPECT_EQ(host.Peer().bytesSent.load(), 0u);
  EXPECT_TRUE(host.Reports().empty()) << host.Reports()[0];
  EXPECT_EQ(0, receiver.Destroy(record, 0));

  // The canceller (this thread) still has the connection for the disconnect request.
  EXPECT_EQ(SendDisconnectRequest(host.app, 0, host.socket, host.Peer()), 1);
  EXPECT_TRUE(host.Reported("Sending SPPC DC request"));
  // It is the first thing the partner gets.
  ReceivedMessage message = ReceiveMessage(pair.client);
  ASSERT_TRUE(message.Whole());
  EXPECT_EQ(message.head.Letter(), 'D');
  // A disconnect request has no body, so the size it announces is 0.
  EXPECT_EQ(message.head.value.Get(), 0u);
  EXPECT_STREQ(message.head.SenderName(), "host");
}

TEST(ControlMessageTest, ADisconnectRequestThatCannotBeSentIsReported) {
  RawPair pair;
  ASSERT_TRUE(pair.Open());
  TestSide& side = pair.side;
  // Taking the handle away makes the send fail while sealing still succeeds, which is why the
  // result is -1 and not 0.
  const int handle = side.Peer().socketHandle.exchange(-1);
  EXPECT_EQ(SendDisconnectRequest(side.app, 0, side.socket, side.Peer()), -1);
  EXPECT_TRUE(side.Reported("Error sending SSPC DC block"));
  EXPECT_TRUE(side.Reported("Error disconnection SPPC client"));
  // The socket itself is still open; without its handle the side could no longer close it.
  side.Peer().socketHandle = handle;
}

}  // namespace
