/*
 * Exercises the framed and raw transfer calls over real socket pairs, checking return code, output
 * buffer, byte counters and status reports together. Most tests let a raw end write hand-made
 * bytes before the program's side reads them on the same thread, so small inputs wait in the
 * socket buffer and no second thread is needed. Time limits are tested by making the wrong wait
 * far longer than the five seconds a test accepts.
 */
#include "sessions/control/framing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "session_pair_helper.h"
#include "sessions/control/control_message.h"
#include "sessions/control/sealing.h"
#include "support/net/socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so a change of the system time cannot upset the five-second
// bounds.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(FramingTest, AFrameCountsTwentyPlusItsPayloadOnBothSides) {
  SidePair pair;
  ASSERT_TRUE(pair.Open());
  const Bytes payload(80, 0x3C);
  ASSERT_EQ(SendFramedMessage(pair.host.app, 0, pair.host.socket, pair.host.Peer(), "SPPC TK",
                              BufferOf(payload)),
            1);
  // 20 header bytes + 80 payload bytes. The receiver's counter must reach the same 100 below, so
  // both ends agree on what a frame costs.
  EXPECT_EQ(pair.host.Peer().bytesSent.load(), 100u);

  vqByteBuffer received;
  ASSERT_EQ(ReceiveFramedMessage(pair.client.app, 1, pair.client.socket, pair.client.Peer(),
                                 "SPPC TK", &received, nullptr, 0),
            1);
  EXPECT_TRUE(ToBytes(received) == payload);
  EXPECT_EQ(pair.client.Peer().bytesReceived.load(), 100u);
  EXPECT_TRUE(pair.host.Reports().empty());
  EXPECT_TRUE(pair.client.Reports().empty());
}

TEST(FramingTest, AFrameOfLengthZeroIsANoticeWithoutPayload) {
  struct Case {
    const char* notice;
    const char* line;
  };
  // Without a notice text the receiver builds the line from the block name it was given; with one,
  // the caller's text is reported instead.
  for (const Case& c : {Case{nullptr, "Submitted bad SPPC TK request"},
                        Case{"The partner's line is busy", "The partner's line is busy"}}) {
    SCOPED_TRACE(c.line);
    RawPair pair;
    ASSERT_TRUE(pair.Open());
    // The notice, then a frame of 3 bytes that must still be read whole afterwards.
    Bytes bytes = FrameHeaderBytes(0);
    const Bytes next = FrameHeaderBytes(3);
    bytes.insert(bytes.end(), next.begin(), next.end());
    bytes.insert(bytes.end(), {'a', 'b', 'c'});
    ASSERT_TRUE(pair.Write(bytes));

    // Old content is put in first, so the length of 0 below proves that a notice clears the buffer
    // and does not merely leave it alone.
    vqByteBuffer out = BufferOf(FromText("old"));
    TestSide& side = pair.side;
    // 0 stands for the notice, apart from 1 for a payload and -1 for a failure. A caller that
    // tests only for non-zero would take a failure for a payload.
    EXPECT_EQ(ReceiveFramedMessage(side.app, 1, side.socket, side.Peer(), "SPPC TK", &out,
                                   c.notice, 0),
              0);
    EXPECT_EQ(out.Length(), 0u);
    EXPECT_EQ(side.Peer().bytesReceived.load(), 20u);
    ASSERT_EQ(side.Reports().size(), 1u);
    EXPECT_NE(side.Reports()[0].find(c.line), std::string::npos) << side.Reports()[0];

    EXPECT_EQ(ReceiveFramedMessage(side.app, 1, side.socket, side.Peer(), "SPPC TK", &out,
                                   c.notice, 0),
              1);
    EXPECT_TRUE(ToBytes(out) == FromText("abc"));
  }
}

TEST(FramingTest, ReceiveRefusesAndReportsBrokenFrames) {
  struct Case {
    const char* what;
    Bytes bytes;      // what the raw end sends before it closes (or waits)
    bool closeAfter;  // close the raw end after sending
    const char* report;
    vqSocketError code;
    // Expected bytesReceived after the refusal. A header that passed its checks counts 20 even if
    // its payload then fails; a short header or one with a wrong check word counts nothing.
    uint64_t counted;
  };
  // Announces 100 bytes but brings 50. Of the 70 bytes on the wire only the header's 20 are
  // counted, because a payload is counted only once it is whole.
  Bytes half = FrameHeaderBytes(100);
  half.insert(half.end(), 50, 0x11);
  const Case cases[] = {
      // The payload of an over-long header frame is never sent: the receiver must not wait for
      // it (the time-out below is far longer than the test's bound).
      {"401-byte header frame", FrameHeaderBytes(401), false, "Error receiving SPPC TK block",
       vqSocketError::kBlockSize, 20},
      {"partner closes mid-payload", half, true, "Error receiving SPPC TK block",
       vqSocketError::kBlockSize, 20},
      {"wrong check word", FrameHeaderBytes(10, 0xFEFF), false,
       "Error receiving SPPC TK control HDR", vqSocketError::kBlockSync, 0},
      {"12 header bytes, then closed", Bytes(12, 0xFE), true,
       "Error receiving SPPC TK control HDR", vqSocketError::kBlockHeader, 0},
      {"closed before a frame", {}, true, "Error receiving SPPC TK control HDR",
       vqSocketError::kDisconnected, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawPair pair;
    ASSERT_TRUE(pair.Open());
    TestSide& side = pair.side;
    side.Peer().timeoutSeconds = 60;
    if (!c.bytes.empty()) {
      ASSERT_TRUE(pair.Write(c.bytes));
    }
    // The over-long frame and the wrong check word leave the raw end open, so their refusal must
    // come from the header itself and not from the end of the stream.
    if (c.closeAfter) pair.CloseRaw();

    vqByteBuffer out = BufferOf(FromText("old"));
    const auto start = Clock::now();
    EXPECT_EQ(ReceiveFramedMessage(side.app, 1, side.socket, side.Peer(), "SPPC TK", &out,
                                   nullptr, 0),
              -1);
    EXPECT_LT(SecondsSince(start), 5.0);
    // A failed receive also clears the buffer, so a caller cannot mistake the content of an
    // earlier message for this one.
    EXPECT_EQ(out.Length(), 0u);
    EXPECT_EQ(side.Peer().bytesReceived.load(), c.counted);
    EXPECT_TRUE(side.Reported(c.report));
    EXPECT_TRUE(side.Reported(SocketErrorText(c.code)));
  }
}

TEST(FramingTest, TheLargestHeaderFrameIsTaken) {
  RawPair pair;
  ASSERT_TRUE(pair.Open());
  // The default limit is inclusive: a frame of exactly this length passes.
  Bytes bytes = FrameHeaderBytes(kMaxSealedHeaderFrame);
  bytes.insert(bytes.end(), kMaxSealedHeaderFrame, 0x22);
  ASSERT_TRUE(pair.Write(bytes));
  vqByteBuffer out;
  TestSide& side = pair.side;
  EXPECT_EQ(ReceiveFramedMessage(side.app, 1, side.socket, side.Peer(), "SPPC TK", &out, nullptr,
                                 0),
            1);
  EXPECT_EQ(out.Length(), kMaxSealedHeaderFrame);
  // A caller that expects larger frames says so.
  bytes = FrameHeaderBytes(1000);
  bytes.insert(bytes.end(), 1000, 0x33);
  ASSERT_TRUE(pair.Write(bytes));
  // The last argument raises the limit for this call only. 1000 is again both the limit and the
  // frame's length, so the boundary itself is tested.
  EXPECT_EQ(ReceiveFramedMessage(side.app, 1, side.socket, side.Peer(), "SPPFT", &out, nullptr, 0,
                                 1000),
            1);
  EXPECT_EQ(out.Length(), 1000u);
}

TEST(FramingTest, TheWaitIsTheSessionsOrTheFixedIdleWait) {
  // Each round sets the wait under test to 200 ms: receiveIdleMs when fixed is 1, 0 s + 200000
  // microseconds when it is 0. The other is ten minutes, so choosing the wrong one would overrun
  // the bound.
  for (int fixed : {0, 1}) {
    SCOPED_TRACE(fixed ? "fixed idle wait" : "the peer's wait");
    RawPair pair;
    ASSERT_TRUE(pair.Open());
    TestSide& side = pair.side;
    // Whichever is not in use is far too long for the test's bound.
    side.app.waits.receiveIdleMs = fixed ? 200 : 600000;
    side.Peer().timeoutSeconds = fixed ? 600 : 0;
    side.Peer().timeoutMicroseconds = fixed ? 0 : 200000;
    vqByteBuffer out;
    const auto start = Clock::now();
    EXPECT_EQ(ReceiveFramedMessage(side.app, 1, side.socket, side.Peer(), "SPPC TK", &out,
                                   nullptr, fixed),
              -1);
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_TRUE(side.Reported(SocketErrorText(vqSocketError::kTimedOut)));
  }
}

// The codes differ from those of ReceiveFramedMessage: here 1 is a whole body, 0 a failure and -1
// a length of zero. Code that handles both calls must not share one check.
TEST(FramingTest, RawDataIsWholeOrAFailure) {
  // A short body: half of it arrives, then the partner goes.
  {
    RawPair pair;
    ASSERT_TRUE(pair.Open());
    ASSERT_TRUE(pair.Write(Bytes(50, 0x44)));
    pair.CloseRaw();
    TestSide& side = pair.side;
    vqByteBuffer out;
    EXPECT_EQ(ReceiveRawData(side.app, 1, side.socket, side.Peer(), "read text", 100, &out), 0);
    EXPECT_EQ(out.Length(), 0u);
    // Unlike a framed payload, a raw body counts the bytes that did arrive: 50 of the 100 asked
    // for, although the output stays empty.
    EXPECT_EQ(side.Peer().bytesReceived.load(), 50u);
    EXPECT_TRUE(side.Reported("Error receiving read text data"));
  }
  // Length 0: nothing read, nothing reported; a length above the maximum: refused before
  // reading. The bytes that are there stay for the next read.
  {
    RawPair pair;
    ASSERT_TRUE(pair.Open());
    ASSERT_TRUE(pair.Write(FromText("hello")));
    TestSide& side = pair.side;
    vqByteBuffer out;
    EXPECT_EQ(ReceiveRawData(side.app, 1, side.socket, side.Peer(), "read text", 0, &out), -1);
    EXPECT_TRUE(side.Reports().empty());
    EXPECT_EQ(ReceiveRawData(side.app, 1, side.socket, side.Peer(), "read text",
                             kMaxSealedBody + 1, &out),
              0);
    EXPECT_TRUE(side.Reported("Error receiving read text data"));
    EXPECT_TRUE(side.Reported(SocketErrorText(vqSocketError::kBlockSize)));
    // Neither call above touched the connection, so the counter is still 0 and the read of 5 below
    // finds "hello" from its first byte.
    EXPECT_EQ(side.Peer().bytesReceived.load(), 0u);
    EXPECT_EQ(ReceiveRawData(side.app, 1, side.socket, side.Peer(), "read text", 5, &out), 1);
    EXPECT_TRUE(ToBytes(out) == FromText("hello"));
    EXPECT_EQ(side.Peer().bytesReceived.load(), 5u);
  }
}

TEST(FramingTest, SendFailuresAreReported) {
  RawPair pair;
  ASSERT_TRUE(pair.Open());
  TestSide& side = pair.side;
  // The swap keeps the real handle in a local while both sends run against -1. It makes them fail
  // at once, without depending on when the system notices a closed partner.
  const int handle = side.Peer().socketHandle.exchange(-1);  // a session without a connection
  EXPECT_EQ(SendFramedMessage(side.app, 0, side.socket, side.Peer(), "send text",
                              BufferOf(Bytes(30, 1))),
            -1);
  // A failed raw send gives -1, whereas a failed raw receive gives 0.
  EXPECT_EQ(SendRawData(side.app, 0, side.socket, side.Peer(), "send text",
                        BufferOf(Bytes(30, 1))),
            -1);
  EXPECT_EQ(side.Peer().bytesSent.load(), 0u);
  EXPECT_TRUE(side.Reported("Error sending send text block"));
  EXPECT_TRUE(side.Reported("Error sending send text data"));
  EXPECT_TRUE(side.Reported(SocketErrorText(vqSocketError::kTransmitFailed)));
  // The local is the only holder of the descriptor by now, so it goes back before the pair is torn
  // down.
  side.Peer().socketHandle = handle;
}

}  // namespace
