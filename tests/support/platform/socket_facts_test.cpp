#include "support/platform/socket_facts.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

TEST(SocketFactsTest, ReportsTheKernelAndTheDescriptorLimitOfThisProcess) {
  struct utsname names {};
  ASSERT_EQ(uname(&names), 0);
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);

  const SocketFacts facts = ReadSocketFacts();
  EXPECT_TRUE(facts.available);
  EXPECT_EQ(facts.error, 0);
  EXPECT_EQ(facts.systemName, names.sysname);
  EXPECT_EQ(facts.release, names.release);
  // The release starts with the two numbers as read.
  const std::string prefix =
      std::to_string(facts.releaseMajor) + "." + std::to_string(facts.releaseMinor);
  EXPECT_EQ(facts.release.compare(0, prefix.size(), prefix), 0) << facts.release;
  EXPECT_GT(facts.releaseMajor, 0);
  const int expected = limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT_MAX
                           ? INT_MAX
                           : static_cast<int>(limit.rlim_cur);
  EXPECT_EQ(facts.maxSockets, expected);
}

// With no descriptor left to the process no socket can be made: the facts say so with the
// system's error, and the limit reads 0. Run in a child so the limit never reaches the tests.
TEST(SocketFactsDeathTest, NoSocketWhenTheProcessMayOpenNoDescriptor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 0;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) std::_Exit(2);
        const SocketFacts facts = ReadSocketFacts();
        std::_Exit(!facts.available && facts.error == EMFILE && facts.maxSockets == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
