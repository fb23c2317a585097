// The read-ahead: frames already queued are taken from the system in one call, handed out in
// order, and the bytes behind the frames wanted stay for the next reader. Both ends run in this
// process on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <thread>
#include <vector>

#include "support/net/block_header.h"
#include "support/net/socket.h"
#include "tests/common/loopback_helper.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes queued in the system for `handle`, not yet received.
int Queued(int handle) {
  int count = -1;
  return ::ioctl(handle, FIONREAD, &count) == 0 ? count : -1;
}

// Waits until the system has `count` bytes queued for `handle` (the sender's bytes reach the
// receiving socket a moment after the send returns).
bool WaitQueued(int handle, int count) {
  for (int i = 0; i < 2000; ++i) {
    if (Queued(handle) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Three data blocks of 4, 3 and 2 bytes, then 5 bytes of something else, sent in one write.
Bytes ThreeBlocksAndATail() {
  Bytes all;
  const Bytes payloads[] = {{1, 2, 3, 4}, {5, 6, 7}, {8, 9}};
  for (const Bytes& payload : payloads) {
    BlockHeader header;
    header.length = static_cast<uint32_t>(payload.size());
    vqSocket::InitBlockHeader(&header, 'S', 'V');
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&header);
    all.insert(all.end(), raw, raw + kBlockHeaderSize);
    all.insert(all.end(), payload.begin(), payload.end());
  }
  for (uint8_t tail : {'t', 'a', 'i', 'l', '!'}) all.push_back(tail);
  return all;
}

Bytes ReceiveBlock(vqSocket& socket, int handle) {
  BlockHeader header;
  if (socket.ReceiveBlockHeader(handle, &header, 2, 0) != vqSocketError::kNoError) return {};
  Bytes data(header.length.Get());
  if (socket.ReceiveBlockData(handle, data.data(), data.size(), header, 2, 0) !=
      vqSocketError::kNoError) {
    return {};
  }
  return data;
}

TEST(SocketReadAheadTest, QueuedFramesAreTakenAtOnceAndHandedOutInOrder) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  const Bytes sent = ThreeBlocksAndATail();
  ASSERT_EQ(pair.client.Send(pair.ClientHandle(), sent.data(), sent.size()),
            static_cast<long>(sent.size()));
  const int server = pair.ServerHandle();
  ASSERT_TRUE(WaitQueued(server, static_cast<int>(sent.size())));
  vqSocket& reader = pair.listener;

  reader.BeginReadAhead(server, 4096);
  EXPECT_EQ(ReceiveBlock(reader, server), (Bytes{1, 2, 3, 4}));
  // The first header's receive took everything queued.
  EXPECT_EQ(Queued(server), 0);
  EXPECT_EQ(reader.BytesAhead(server), sent.size() - 24);
  EXPECT_EQ(reader.BytesAhead(pair.ClientHandle()), 0u);
  EXPECT_EQ(reader.WaitReadable(server, 0, 0), 1);
  // Begun again on the same handle, the bytes held stay the next ones.
  reader.BeginReadAhead(server, 4096);
  EXPECT_EQ(ReceiveBlock(reader, server), (Bytes{5, 6, 7}));

  // Ended, the bytes already taken still come first: the reader behind gets the whole tail.
  reader.EndReadAhead();
  EXPECT_EQ(ReceiveBlock(reader, server), (Bytes{8, 9}));
  char peeked[8] = {};
  EXPECT_EQ(reader.Receive(server, peeked, sizeof peeked, 1, 2, 0, kSocketFlagPeek), 5);
  EXPECT_EQ(std::string(peeked, 5), "tail!");
  char tail[5] = {};
  EXPECT_EQ(reader.Receive(server, tail, sizeof tail, 1, 2, 0), 5);
  EXPECT_EQ(std::string(tail, 5), "tail!");
  EXPECT_EQ(reader.BytesAhead(server), 0u);

  // Once ended and drained, receives go to the system again, one at a time.
  const uint8_t more[3] = {'a', 'b', 'c'};
  ASSERT_EQ(pair.client.Send(pair.ClientHandle(), more, 3), 3);
  ASSERT_TRUE(WaitQueued(server, 3));
  char one = 0;
  EXPECT_EQ(reader.Receive(server, &one, 1, 1, 2, 0), 1);
  EXPECT_EQ(one, 'a');
  EXPECT_EQ(Queued(server), 2);
}

TEST(SocketReadAheadTest, DroppedOrBegunOnAnotherHandleTheBytesHeldAreForgotten) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  const Bytes sent = ThreeBlocksAndATail();
  const int server = pair.ServerHandle();
  vqSocket& reader = pair.listener;
  for (bool drop : {true, false}) {
    ASSERT_EQ(pair.client.Send(pair.ClientHandle(), sent.data(), sent.size()),
              static_cast<long>(sent.size()));
    ASSERT_TRUE(WaitQueued(server, static_cast<int>(sent.size())));
    reader.BeginReadAhead(server, 4096);
    EXPECT_EQ(ReceiveBlock(reader, server), (Bytes{1, 2, 3, 4})) << drop;
    if (drop) {
      reader.DropReadAhead();
    } else {
      reader.BeginReadAhead(pair.ClientHandle(), 4096);
    }
    EXPECT_EQ(reader.BytesAhead(server), 0u) << drop;
    EXPECT_EQ(reader.WaitReadable(server, 0, 1000), 0) << drop;
    reader.DropReadAhead();
  }
}

// A reader that took a header too many puts it back: the next reader gets that block whole, then
// what came behind it, with a read-ahead on and with none.
TEST(SocketReadAheadTest, AHeaderPutBackIsTheNextReadersFirst) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  const int server = pair.ServerHandle();
  vqSocket& reader = pair.listener;
  for (const bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "reading ahead" : "reading from the system");
    const Bytes sent = ThreeBlocksAndATail();
    ASSERT_EQ(pair.client.Send(pair.ClientHandle(), sent.data(), sent.size()),
              static_cast<long>(sent.size()));
    ASSERT_TRUE(WaitQueued(server, static_cast<int>(sent.size())));
    if (ahead) reader.BeginReadAhead(server, 4096);
    EXPECT_EQ(ReceiveBlock(reader, server), (Bytes{1, 2, 3, 4}));
    BlockHeader header;
    ASSERT_EQ(reader.ReceiveBlockHeader(server, &header, 2, 0), vqSocketError::kNoError);
    EXPECT_EQ(header.length.Get(), 3u);
    reader.PutBack(server, &header, kBlockHeaderSize);
    if (ahead) reader.EndReadAhead();
    EXPECT_EQ(reader.WaitReadable(server, 0, 0), 1);
    EXPECT_EQ(ReceiveBlock(reader, server), (Bytes{5, 6, 7}));
    EXPECT_EQ(ReceiveBlock(reader, server), (Bytes{8, 9}));
    char tail[5] = {};
    EXPECT_EQ(reader.Receive(server, tail, sizeof tail, 1, 2, 0), 5);
    EXPECT_EQ(std::string(tail, 5), "tail!");
    EXPECT_EQ(reader.BytesAhead(server), 0u);
  }
}

}  // namespace
