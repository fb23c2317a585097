// With more than 1,023 descriptors open, as a host holds them under a crowd, every wait of the
// platform layer still works, and so do the libraries it calls: none of them waits with select(),
// whose sets end at 1,023 (glibc's checked descriptor sets stop the program past that).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/platform/child_process.h"
#include "support/platform/content_type.h"
#include "support/platform/descriptor_limit.h"
#include "support/platform/socket_io.h"
#include "support/platform/socket_watch.h"
#include "support/platform/wake_event.h"

namespace {

constexpr int kHeld = 1100;

TEST(ManyDescriptorsTest, WaitsChildrenAndContentTypesWorkPastDescriptor1023) {
  if (RaiseDescriptorLimit() < kHeld + 64) GTEST_SKIP() << "the system allows too few descriptors";
  std::vector<int> held;
  for (int i = 0; i < kHeld; ++i) {
    held.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_GE(held.back(), 0);
  }
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_GT(pair[0], 1023);
  const int wake = OpenWakeEvent();
  ASSERT_GT(wake, 1023);

  const char byte = 'x';
  ASSERT_EQ(write(pair[1], &byte, 1), 1);
  EXPECT_EQ(SocketWait(pair[0], SocketWaitFor::kReadable, 1000, wake), SocketWaitResult::kReady);
  bool readable = false;
  EXPECT_EQ(SocketWaitAnyReadable(&pair[0], &readable, 1, 1000, wake), SocketWaitResult::kReady);
  EXPECT_TRUE(readable);
  SocketWatch watch;
  ASSERT_TRUE(watch.Add(pair[0], 7));
  std::vector<uint64_t> ready;
  EXPECT_EQ(watch.Wait(&ready, 4, 1000, wake), SocketWaitResult::kReady);
  EXPECT_EQ(ready, std::vector<uint64_t>{7});
  SignalWakeEvent(wake);
  EXPECT_TRUE(WaitForWakeEvent(wake, 1000));

  // A child and its reaping (pipes and a process descriptor past 1,023), and GLib's typing.
  ChildProcess child;
  const char* const argv[] = {"true", nullptr};
  ASSERT_EQ(child.Start(argv), kChildStarted);
  int exitCode = -1;
  EXPECT_EQ(child.Wait(10000, -1, &exitCode), kChildEnded);
  EXPECT_EQ(exitCode, 0);
  const std::string pdf = "%PDF-1.4\n";
  EXPECT_EQ(GuessContentType("letter.pdf", pdf.data(), pdf.size()), "application/pdf");

  CloseWakeEvent(wake);
  close(pair[0]);
  close(pair[1]);
  for (int fd : held) close(fd);
}

}  // namespace
