// A crowd of strangers at the chat port, from addresses other than the partner's, that never
// prove the key and connect again the moment they are let go: silent, sending the start frame
// and then nothing, or pacing every step just in time and then proving another key. With the
// program's own deadlines the partner, connecting from 127.0.0.1 once a second, is served every
// time: on a fast link within 5 s, and through a link with a 300 ms round trip within 5 s when
// the strangers come from one address, 10 s when from eight.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "crowd_helper.h"

namespace {

// Each way of the slow link.
constexpr int kSlowLinkDelayMs = 150;

struct CrowdCase {
  const char* name;
  StrangerKind kind;
  int strangers;
  int addresses;       // 127.0.0.2 and up, one for each
  bool slowLink;       // the partner through a relay that holds every chunk back
  double boundSeconds;
};

// The case's name where GoogleTest names the parameter.
void PrintTo(const CrowdCase& c, std::ostream* out) { *out << c.name; }

class ChatCrowdedPortTest : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(ChatCrowdedPortTest, PartnerIsServedEveryTime) {
  const CrowdCase& c = GetParam();
  ChatLine line;
  ASSERT_TRUE(line.Host());
  std::unique_ptr<DelayRelay> relay;
  if (c.slowLink) {
    relay = std::make_unique<DelayRelay>(line.port, kSlowLinkDelayMs);
    ASSERT_NE(relay->Port(), 0);
  }
  Strangers strangers(line.port, c.kind, c.strangers, LoopbackAddresses(2, c.addresses));
  // The strangers hold their places before the partner first tries.
  ASSERT_TRUE(strangers.WaitForAll());

  const PartnerTries tries =
      TryPartner(line, kPartnerTries, c.boundSeconds, relay ? relay->Port() : 0);
  PrintTries(c.name, tries, strangers.Connections());
  EXPECT_EQ(tries.notServed, 0) << "tries not served within " << c.boundSeconds << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Strangers, ChatCrowdedPortTest,
    ::testing::Values(
        CrowdCase{"StartFrameFromOneAddress", StrangerKind::kStartFrame, 256, 1, false, 5.0},
        CrowdCase{"StartFrameFromEightAddresses", StrangerKind::kStartFrame, 256, 8, false, 5.0},
        CrowdCase{"SilentFromOneAddress", StrangerKind::kSilent, 256, 1, false, 5.0},
        CrowdCase{"SilentFromEightAddresses", StrangerKind::kSilent, 256, 8, false, 5.0},
        CrowdCase{"PacedFromOneAddress", StrangerKind::kPaced, 96, 1, false, 5.0},
        CrowdCase{"PacedFromEightAddresses", StrangerKind::kPaced, 96, 8, false, 5.0},
        CrowdCase{"SlowLinkFromOneAddress", StrangerKind::kStartFrame, 64, 1, true, 5.0},
        CrowdCase{"SlowLinkFromEightAddresses", StrangerKind::kStartFrame, 64, 8, true, 10.0}),
    [](const ::testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

}  // namespace
