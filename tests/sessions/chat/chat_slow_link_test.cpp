// A partner on a slow link keeps its turn: through a relay that holds every chunk back 150 ms each
// way (a 300 ms round trip, about two seconds for the whole way in), it connects once a second
// while 64 strangers from other addresses send the start frame and then nothing, renewing their
// connections as soon as the host drops them. It is served every time, within 5 s when the
// strangers come from one address and within 10 s when from eight.
#include <gtest/gtest.h>

#include "crowd_helper.h"

namespace {

// Each way of the slow link.
constexpr int kSlowLinkDelayMs = 150;

TEST(ChatSlowLinkTest, APartnerOnASlowLinkIsServedAmongStrangersFromOneAddress) {
  ExpectPartnerServedAmong("slow link, 64 strangers from one address",
                           {StrangerKind::kStartFrame, 64, LoopbackAddresses(2, 1)}, 5.0,
                           kSlowLinkDelayMs);
}

TEST(ChatSlowLinkTest, APartnerOnASlowLinkIsServedAmongStrangersFromEightAddresses) {
  ExpectPartnerServedAmong("slow link, 64 strangers from eight addresses",
                           {StrangerKind::kStartFrame, 64, LoopbackAddresses(2, 8)}, 10.0,
                           kSlowLinkDelayMs);
}

}  // namespace
