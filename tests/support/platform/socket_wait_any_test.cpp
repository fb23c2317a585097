// The wait over several sockets at once: which of them have bytes (or a hang-up), the time limit,
// and the wake-up descriptor that cancels the wait.
#include <gtest/gtest.h>

#include <vector>

#include "support/platform/socket_io.h"
#include "support/platform/wake_event.h"

namespace {

// A listener on 127.0.0.1 with `count` connections to it; `accepted` are the server's ends.
struct LoopbackConnections {
  explicit LoopbackConnections(size_t count) {
    listener = SocketOpen(kSocketFamilyIPv4, kSocketTypeStream, kSocketProtocolTcp);
    SocketAddress4 any{{127, 0, 0, 1}, 0};
    if (listener < 0 || !SocketBind(listener, any) || SocketListen(listener, 8) != 0 ||
        !SocketLocalAddress(listener, &any)) {
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      const int client = SocketOpen(kSocketFamilyIPv4, kSocketTypeStream, kSocketProtocolTcp);
      if (client < 0 || SocketConnectStart(client, any) == kSocketFailed) return;
      (void)SocketWait(client, SocketWaitFor::kWritable, 5000, -1);
      (void)SocketConnectResult(client);
      clients.push_back(client);
      if (SocketWait(listener, SocketWaitFor::kReadable, 5000, -1) != SocketWaitResult::kReady) {
        return;
      }
      SocketAddress4 peer{};
      accepted.push_back(static_cast<int>(SocketAcceptOne(listener, &peer)));
    }
  }
  ~LoopbackConnections() {
    for (int fd : clients) SocketClose(fd);
    for (int fd : accepted) SocketClose(fd);
    SocketClose(listener);
  }
  bool Ready(size_t count) const { return accepted.size() == count && accepted.back() >= 0; }

  int listener = -1;
  std::vector<int> clients;
  std::vector<int> accepted;
};

TEST(SocketWaitAnyTest, TellsWhichSocketsHaveBytesOrAHangUp) {
  LoopbackConnections c(3);
  ASSERT_TRUE(c.Ready(3));
  bool readable[4] = {true, true, true, true};
  const int fds[4] = {c.accepted[0], -1, c.accepted[1], c.accepted[2]};

  // Nothing yet: the time runs out, and no flag says ready.
  EXPECT_EQ(SocketWaitAnyReadable(fds, readable, 4, 50, -1), SocketWaitResult::kTimedOut);
  for (bool flag : readable) EXPECT_FALSE(flag);

  const char byte = 'x';
  ASSERT_EQ(SocketSendSome(c.clients[1], &byte, 1, 0), 1);
  SocketClose(c.clients[2]);
  c.clients[2] = -1;
  // The two may show up in one wait or in two.
  bool seen[4] = {};
  while (!(seen[2] && seen[3])) {
    ASSERT_EQ(SocketWaitAnyReadable(fds, readable, 4, 5000, -1), SocketWaitResult::kReady);
    for (int i = 0; i < 4; ++i) seen[i] = seen[i] || readable[i];
  }
  EXPECT_FALSE(seen[0]);
  EXPECT_FALSE(seen[1]);
}

TEST(SocketWaitAnyTest, TheWakeDescriptorEndsTheWait) {
  LoopbackConnections c(1);
  ASSERT_TRUE(c.Ready(1));
  const int wake = OpenWakeEvent();
  ASSERT_GE(wake, 0);
  SignalWakeEvent(wake);
  bool readable[1] = {true};
  EXPECT_EQ(SocketWaitAnyReadable(c.accepted.data(), readable, 1, -1, wake),
            SocketWaitResult::kCancelled);
  EXPECT_FALSE(readable[0]);
  CloseWakeEvent(wake);
  // Nothing to watch and no limit would never end.
  EXPECT_EQ(SocketWaitAnyReadable(nullptr, nullptr, 0, -1, -1), SocketWaitResult::kFailed);
}

}  // namespace
