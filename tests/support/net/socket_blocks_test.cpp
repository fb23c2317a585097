// Framed blocks: exact wire images, the receive failures, and the length limit of the caller's
// buffer. Both ends run in this process on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/net/block_header.h"
#include "support/net/socket.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/socket_checks.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kAckImage = {0xFE, 0xFE, 0, 0, 0, 0, 0, 0, 0x56, 0x57, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(SocketBlocksTest, DataBlockAndAcknowledgementWireImages) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  const uint8_t five[5] = {'h', 'e', 'l', 'l', 'o'};
  ASSERT_EQ(pair.client.SendBlock(pair.ClientHandle(), five, 5), vqSocketError::kNoError);
  Bytes expected = {0xFE, 0xFE, 0, 0, 5, 0, 0, 0, 0x56, 0x53, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    'h',  'e',  'l', 'l', 'o'};
  EXPECT_EQ(ReadExactly(pair.ServerHandle(), 25), expected);

  ASSERT_EQ(pair.client.SendBlockAckOwn(), vqSocketError::kNoError);
  EXPECT_EQ(ReadExactly(pair.ServerHandle(), 20), kAckImage);
}

TEST(SocketBlocksTest, HeaderFieldsTravelLittleEndian) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  BlockHeader header;
  header.length = 3u;
  header.value = int64_t{-2};
  vqSocket::InitBlockHeader(&header, 'N', 'V');
  EXPECT_EQ(header.length.Get(), 3u);  // left as it was
  EXPECT_EQ(header.value.Get(), 0);    // cleared
  header.value = int64_t{0x0102030405060708};
  const uint8_t data[3] = {9, 8, 7};
  ASSERT_EQ(pair.client.SendBlockWithHeader(pair.ClientHandle(), data, header),
            vqSocketError::kNoError);
  Bytes expected = {0xFE, 0xFE, 0, 0, 3, 0, 0, 0, 'V', 'N', 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 9, 8, 7};
  EXPECT_EQ(ReadExactly(pair.ServerHandle(), expected.size()), expected);
}

TEST(SocketBlocksTest, RoundTripThroughHeaderAndData) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  Bytes payload(70000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(pair.client.SendBlock(pair.ClientHandle(), payload.data(), 70000),
            vqSocketError::kNoError);
  // A zero-length block right behind it: nothing follows its header.
  ASSERT_EQ(pair.client.SendBlock(pair.ClientHandle(), nullptr, 0), vqSocketError::kNoError);

  vqSocket& server = pair.listener;
  BlockHeader header;
  ASSERT_EQ(server.ReceiveBlockHeader(pair.ServerHandle(), &header, 2, 0),
            vqSocketError::kNoError);
  EXPECT_EQ(header.kind.Get(), kBlockKindData);
  ASSERT_EQ(header.length.Get(), 70000u);
  Bytes received(70000);
  ASSERT_EQ(server.ReceiveBlockData(pair.ServerHandle(), received.data(), received.size(), header,
                                    2, 0),
            vqSocketError::kNoError);
  EXPECT_EQ(received, payload);

  ASSERT_EQ(server.ReceiveBlockHeader(pair.ServerHandle(), &header, 2, 0),
            vqSocketError::kNoError);
  EXPECT_EQ(header.length.Get(), 0u);
  EXPECT_EQ(server.ReceiveBlockData(pair.ServerHandle(), nullptr, 0, header, 2, 0),
            vqSocketError::kNoError);
  // Nothing was consumed by the empty block: the next receive times out.
  EXPECT_EQ(server.ReceiveBlockHeader(pair.ServerHandle(), &header, 0, kShortWaitMicros),
            vqSocketError::kTimedOut);
}

struct HeaderFailure {
  const char* name;
  Bytes sent;        // what the peer sends
  bool closeAfter;   // then closes (else falls silent)
  vqSocketError expected;
};

TEST(SocketBlocksTest, ReceiveHeaderFailures) {
  const Bytes goodHeader = {0xFE, 0xFE, 0, 0, 0, 0, 0, 0, 0x56, 0x53, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes badCheck = goodHeader;
  badCheck[1] = 0xFF;
  const Bytes twelve(goodHeader.begin(), goodHeader.begin() + 12);
  const HeaderFailure cases[] = {
      {"nothing arrives", {}, false, vqSocketError::kTimedOut},
      {"peer closes at once", {}, true, vqSocketError::kDisconnected},
      {"12 bytes then silence", twelve, false, vqSocketError::kBlockHeader},
      {"12 bytes then close", twelve, true, vqSocketError::kBlockHeader},
      {"check word FE FF", badCheck, false, vqSocketError::kBlockSync},
  };
  for (const HeaderFailure& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open());
    if (!c.sent.empty()) {
      ASSERT_EQ(pair.client.SendAll(c.sent.data(), c.sent.size()),
                static_cast<long>(c.sent.size()));
    }
    if (c.closeAfter) pair.client.Close();
    BlockHeader header;
    header.length = 1234u;
    EXPECT_EQ(pair.listener.ReceiveBlockHeader(pair.ServerHandle(), &header, 0, kShortWaitMicros),
              c.expected);
    EXPECT_SOCKET_ERROR(pair.listener, c.expected);
    EXPECT_EQ(header.length.Get(), 1234u);  // untouched on failure
  }
}

TEST(SocketBlocksTest, ReceiveDataFailures) {
  struct Case {
    const char* name;
    size_t sent;
    bool closeAfter;
    vqSocketError expected;
  } cases[] = {
      {"nothing arrives", 0, false, vqSocketError::kTimedOut},
      {"4 of 10 then silence", 4, false, vqSocketError::kBlockSize},
      {"4 of 10 then close", 4, true, vqSocketError::kBlockSize},
      {"peer closes at once", 0, true, vqSocketError::kDisconnected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open());
    Bytes data(c.sent, 0x11);
    if (c.sent > 0) {
      ASSERT_EQ(pair.client.SendAll(data.data(), data.size()), static_cast<long>(c.sent));
    }
    if (c.closeAfter) pair.client.Close();
    BlockHeader header;
    vqSocket::InitBlockHeader(&header, 'S', 'V');
    header.length = 10u;
    uint8_t buffer[10];
    EXPECT_EQ(pair.listener.ReceiveBlockData(pair.ServerHandle(), buffer, sizeof(buffer), header,
                                             0, kShortWaitMicros),
              c.expected);
  }
}

TEST(SocketBlocksTest, ALengthBeyondTheBufferIsRefusedBeforeReading) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  Bytes data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(pair.client.SendBlock(pair.ClientHandle(), data.data(), 100), vqSocketError::kNoError);
  BlockHeader header;
  ASSERT_EQ(pair.listener.ReceiveBlockHeader(pair.ServerHandle(), &header, 2, 0),
            vqSocketError::kNoError);
  uint8_t small[10];
  EXPECT_EQ(pair.listener.ReceiveBlockData(pair.ServerHandle(), small, sizeof(small), header, 2, 0),
            vqSocketError::kBlockSize);
  // Not a byte was taken: the data is still all there.
  EXPECT_EQ(ReadExactly(pair.ServerHandle(), 100), data);

  // The largest length a header can carry, against a real buffer: refused the same way.
  header.length = 0xFFFFFFFFu;
  EXPECT_EQ(pair.listener.ReceiveBlockData(pair.ServerHandle(), small, sizeof(small), header, 0,
                                           kShortWaitMicros),
            vqSocketError::kBlockSize);
}

TEST(SocketBlocksTest, SendFailuresHaveTheirCodes) {
  vqSocket closed;
  const uint8_t data[4] = {1, 2, 3, 4};
  EXPECT_EQ(closed.SendBlock(-1, data, 4), vqSocketError::kTransmitFailed);
  BlockHeader header;
  vqSocket::InitBlockHeader(&header, 'S', 'V');
  EXPECT_EQ(closed.SendBlockHeader(-1, header), vqSocketError::kTransmitFailed);
  EXPECT_EQ(closed.SendBlockAck(-1), vqSocketError::kBlockAck);
  EXPECT_SOCKET_ERROR(closed, vqSocketError::kBlockAck);
  header.length = 4u;
  EXPECT_EQ(closed.SendBlockWithHeader(-1, nullptr, header), vqSocketError::kBlockSize);
}

TEST(SocketBlocksTest, SuccessClearsAnEarlierError) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  pair.client.SetLastError(vqSocketError::kTimedOut);
  EXPECT_EQ(pair.client.SendBlockAckOwn(), vqSocketError::kNoError);
  EXPECT_SOCKET_ERROR(pair.client, vqSocketError::kNoError);
}

// The chat session sends on a socket from the GUI thread while its receive thread reads from it,
// and every successful send clears the shared last error. A receive that fails must still report
// its own failure, never the other thread's success (which would leave the header unwritten, or
// the buffer unfilled, behind a "no error").
TEST(SocketBlocksTest, FailedReceiveKeepsItsCodeWhileAnotherThreadSendsSuccessfully) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  std::atomic<bool> stop{false};
  // Stands for the other thread's successful sends on the same object.
  std::thread sender([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      pair.listener.SetLastError(vqSocketError::kNoError);
    }
  });
  int headerSuccesses = 0;
  int dataSuccesses = 0;
  BlockHeader announced;
  vqSocket::InitBlockHeader(&announced, 'S', 'V');
  announced.length = 8u;
  for (int i = 0; i < 100000; ++i) {
    // Nothing is ever sent to the server end: each receive times out at once.
    BlockHeader header;
    header.length = 1234u;
    if (pair.listener.ReceiveBlockHeader(pair.ServerHandle(), &header, 0, 0) !=
        vqSocketError::kTimedOut) {
      ++headerSuccesses;
    }
    uint8_t buffer[8];
    if (pair.listener.ReceiveBlockData(pair.ServerHandle(), buffer, sizeof(buffer), announced, 0,
                                       0) != vqSocketError::kTimedOut) {
      ++dataSuccesses;
    }
  }
  stop.store(true);
  sender.join();
  EXPECT_EQ(headerSuccesses, 0);
  EXPECT_EQ(dataSuccesses, 0);
}

}  // namespace
