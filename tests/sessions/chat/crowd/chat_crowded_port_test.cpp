// Crowds of strangers at the chat port, over real connections, that never prove the key: from a
// thousand addresses of their own, from the partner's own address, or in one burst. They connect
// again the moment they are let go (unless they come in a burst). The partner, from 127.0.0.1
// (directly or through a slow relay), is served within its time alone and a second, every time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "crowd_helper.h"

namespace {

// Each way of the slow link: a 300 ms round trip.
constexpr int kSlowLinkDelayMs = 150;

struct CrowdCase {
  const char* name;
  StrangerCrowd crowd;
  int linkDelayMs = 0;
};

// The case's name where GoogleTest names the parameter.
void PrintTo(const CrowdCase& c, std::ostream* out) { *out << c.name; }

class ChatCrowdedPortTest : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(ChatCrowdedPortTest, PartnerIsServedWithinItsTimeAloneAndASecond) {
  const CrowdCase& c = GetParam();
  ExpectPartnerServedAmong(c.name, c.crowd, c.linkDelayMs);
}

INSTANTIATE_TEST_SUITE_P(
    Strangers, ChatCrowdedPortTest,
    ::testing::Values(
        CrowdCase{"StartFrameFrom1100Addresses",
                  {StrangerKind::kStartFrame, 1100, LoopbackAddresses(1100)}},
        CrowdCase{"PartnerBehindA300MsRelayAmong250Addresses",
                  {StrangerKind::kStartFrame, 250, LoopbackAddresses(250)},
                  kSlowLinkDelayMs},
        CrowdCase{"StartFrameFrom256OnThePartnersAddress",
                  {StrangerKind::kStartFrame, 256, {"127.0.0.1"}}},
        CrowdCase{"SilentBurstOf5000OnThePartnersAddress",
                  {StrangerKind::kSilent, 5000, {"127.0.0.1"}, true}},
        CrowdCase{"PacedFrom64Addresses", {StrangerKind::kPaced, 64, LoopbackAddresses(64)}}),
    [](const ::testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

// The rest of the crowds whose figures we give, run by hand (--gtest_also_run_disabled_tests,
// with QUORIN_CROWD_TRIES=20): each keeps both processors busy for half a minute.
INSTANTIATE_TEST_SUITE_P(
    DISABLED_Figures, ChatCrowdedPortTest,
    ::testing::Values(
        CrowdCase{"StartFrameFrom250Addresses",
                  {StrangerKind::kStartFrame, 250, LoopbackAddresses(250)}},
        CrowdCase{"StartFrameFrom1000Addresses",
                  {StrangerKind::kStartFrame, 1000, LoopbackAddresses(1000)}},
        CrowdCase{"StartFrameFrom1050Addresses",
                  {StrangerKind::kStartFrame, 1050, LoopbackAddresses(1050)}},
        CrowdCase{"StartFrameFrom2000Addresses",
                  {StrangerKind::kStartFrame, 2000, LoopbackAddresses(2000)}},
        CrowdCase{"PartnerBehindA50MsRelayAmong2000Addresses",
                  {StrangerKind::kStartFrame, 2000, LoopbackAddresses(2000)}, 25},
        CrowdCase{"PacedFrom64AddressesSixteenEach",
                  {StrangerKind::kPaced, 1024, LoopbackAddresses(64)}},
        CrowdCase{"PartnerBehindA300MsRelayAmong80Addresses",
                  {StrangerKind::kStartFrame, 80, LoopbackAddresses(80)}, kSlowLinkDelayMs},
        CrowdCase{"PartnerBehindA600MsRelayAmong250Addresses",
                  {StrangerKind::kStartFrame, 250, LoopbackAddresses(250)}, 300}),
    [](const ::testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

}  // namespace
