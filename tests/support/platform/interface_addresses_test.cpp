#include "support/platform/interface_addresses.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Which addresses a machine has is its own affair; what the list never holds is checked here.
TEST(InterfaceAddressesTest, NoLoopbackAddressAndNoAddressTwice) {
  const std::vector<Ipv4Octets> addresses = LocalInterfaceAddresses();
  for (size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_NE(addresses[i][0], 127) << i;
    EXPECT_FALSE(addresses[i] == (Ipv4Octets{0, 0, 0, 0})) << i;
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), addresses[i]), 1) << i;
  }
}

}  // namespace
