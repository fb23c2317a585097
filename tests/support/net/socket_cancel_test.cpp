// Cancelling a worker that is blocked in a socket call: it returns at once with a failure, and
// the socket stays usable for the thread that cancelled it. Both ends on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/net/socket.h"
#include "support/threads/cancellation.h"
#include "support/threads/thread.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/socket_checks.h"

namespace {

class FunctionThread : public vqThread {
 public:
  explicit FunctionThread(std::function<int()> body) : body_(std::move(body)) {}
  ~FunctionThread() override = default;

  // Waits until Run has begun (a run cancelled before that never runs its body), then gives the
  // body time to block; a cancel that comes before the call blocks fails it at once all the same.
  void LetItBlock() {
    WaitUntilEntered();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  void WaitUntilEntered() {
    while (!entered_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 protected:
  int Run(vqThreadRecord*) override {
    entered_.store(true);
    return body_();
  }

 private:
  std::function<int()> body_;
  std::atomic<bool> entered_{false};
};

// Waits (bounded) for a run to end by itself; true when it did.
bool EndsWithin(vqThreadRecord* record, int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 10) {
    if (record->State() == kThreadExited) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return record->State() == kThreadExited;
}

TEST(SocketCancelTest, CancelWakesABlockedAccept) {
  vqSocket listener;
  ASSERT_NE(OpenLoopbackListener(listener, 5), 0);
  int result = 0;
  FunctionThread worker([&] { return result = listener.Accept(); });
  vqThreadRecord* record = worker.Create();
  ASSERT_EQ(record->LastError(), kThreadNoError);
  worker.LetItBlock();
  EXPECT_EQ(worker.Cancel(record), 0) << record->ErrorText();
  delete record;
  EXPECT_EQ(result, -1);
  EXPECT_SOCKET_ERROR(listener, vqSocketError::kAcceptFailed);
}

TEST(SocketCancelTest, CancelWakesALongReceiveAndTheSocketStillSends) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  vqSocketError result = vqSocketError::kNoError;
  FunctionThread worker([&] {
    BlockHeader header;
    result = pair.listener.ReceiveBlockHeader(pair.ServerHandle(), &header, 7200, 0);
    return 0;
  });
  vqThreadRecord* record = worker.Create();
  worker.LetItBlock();
  EXPECT_EQ(worker.Cancel(record), 0) << record->ErrorText();
  delete record;
  EXPECT_EQ(result, vqSocketError::kReceiveFailed);

  // The canceller's last message still goes out on the same connection.
  const uint8_t bye[2] = {'D', 'C'};
  EXPECT_EQ(pair.listener.SendBlock(pair.ServerHandle(), bye, 2), vqSocketError::kNoError);
  BlockHeader header;
  ASSERT_EQ(pair.client.ReceiveBlockHeader(pair.ClientHandle(), &header, 2, 0),
            vqSocketError::kNoError);
  EXPECT_EQ(header.length.Get(), 2u);
}

TEST(SocketCancelTest, CancelWakesAConnectToAListenerThatNeverAccepts) {
  vqSocket listener;
  const int port = OpenLoopbackListener(listener, 0);
  ASSERT_NE(port, 0);
  // The listener never accepts. Each connect that completes fills its queue; once the queue is
  // full the system drops further handshakes and the next connect stays under way.
  std::vector<std::unique_ptr<vqSocket>> clients;
  for (int attempt = 0; attempt < 16; ++attempt) {
    clients.push_back(std::make_unique<vqSocket>());
    vqSocket& client = *clients.back();
    ASSERT_GE(client.Open(kSocketKindTcp, port, "127.0.0.1"), 0);
    int result = 0;
    FunctionThread worker([&] { return result = client.Connect(); });
    vqThreadRecord* record = worker.Create();
    worker.WaitUntilEntered();
    if (!EndsWithin(record, 500) && worker.Cancel(record) == 0) {
      delete record;
      EXPECT_EQ(result, -1);
      EXPECT_SOCKET_ERROR(client, vqSocketError::kConnectFailed);
      EXPECT_FALSE(client.IsConnected());
      return;
    }
    // It connected (perhaps just as the cancel came): one more entry in the listen queue.
    EXPECT_EQ(0, worker.Join(record));
    delete record;
    ASSERT_EQ(result, 0) << "a connect failed before the queue was full";
  }
  FAIL() << "no connect ever waited: the listen queue never filled";
}

TEST(SocketCancelTest, CancelWakesASendToAPeerThatStopsReading) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  std::vector<uint8_t> block(64 * 1024 * 1024, 0x5A);
  long result = 0;
  FunctionThread worker([&] {
    result = pair.listener.Send(pair.ServerHandle(), block.data(), block.size());
    return 0;
  });
  vqThreadRecord* record = worker.Create();
  worker.LetItBlock();
  EXPECT_EQ(worker.Cancel(record), 0) << record->ErrorText();
  delete record;
  EXPECT_EQ(result, -1);
  EXPECT_SOCKET_ERROR(pair.listener, vqSocketError::kTransmitFailed);
}

TEST(SocketCancelTest, ACancelledWorkerFailsEveryLaterWaitAtOnce) {
  LoopbackPair pair;
  ASSERT_TRUE(pair.Open());
  int waits[2] = {2, 2};
  FunctionThread worker([&] {
    // Busy until the cancel request is raised (not a cancellation point), then into the waits:
    // they must not block.
    for (int i = 0; i < 1000 && !CurrentThreadCancelRequested(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    waits[0] = pair.listener.WaitReadable(pair.ServerHandle(), 7200, 0);
    uint8_t byte;
    waits[1] = static_cast<int>(pair.listener.ReceiveWait(pair.ServerHandle(), &byte, 1, 7200, 0));
    return 0;
  });
  vqThreadRecord* record = worker.Create();
  worker.LetItBlock();
  EXPECT_EQ(worker.Cancel(record), 0) << record->ErrorText();
  delete record;
  EXPECT_EQ(waits[0], -1);
  EXPECT_EQ(waits[1], -1);
}

TEST(SocketCancelTest, LookupsOnAWorkerRunBesideItAndSurviveACancel) {
  // On a worker a lookup runs on a helper thread while the worker waits on both.
  bool found[3] = {false, false, false};
  FunctionThread lookups([&] {
    std::unique_ptr<vqHostEntry> byName = vqSocket::LookupHost("localhost");
    std::unique_ptr<vqHostEntry> byAddress = vqSocket::LookupHost("127.0.0.1");
    vqSocket socket;
    found[0] = byName && byName->addressCount > 0;
    found[1] = byAddress && byAddress->addressCount == 1;
    found[2] = socket.Open(kSocketKindTcp, 0, "localhost") >= 0;
    return 0;
  });
  vqThreadRecord* record = lookups.Create();
  lookups.WaitUntilEntered();
  EXPECT_EQ(lookups.Join(record), 0);
  delete record;
  EXPECT_TRUE(found[0] && found[1] && found[2]);

  // A cancelled worker does not wait for its lookups; whichever of the two ends first decides
  // the result, and the helper that is left behind cleans up after itself.
  int finished = 0;
  FunctionThread cancelled([&] {
    for (int i = 0; i < 1000 && !CurrentThreadCancelRequested(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 20; ++i) {
      (void)vqSocket::LookupHost("localhost");  // found or not: only the cancel matters here
      ++finished;
    }
    return 0;
  });
  record = cancelled.Create();
  cancelled.WaitUntilEntered();
  EXPECT_EQ(cancelled.Cancel(record), 0) << record->ErrorText();
  delete record;
  EXPECT_EQ(finished, 20);
}

}  // namespace
