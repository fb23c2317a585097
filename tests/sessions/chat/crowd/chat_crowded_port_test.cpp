// A crowd of strangers at the chat port, from addresses other than the partner's, that never
// prove the key and connect again the moment they are let go: silent, sending the start frame
// and then nothing, or pacing every step just in time and then proving another key. With the
// program's own deadlines the partner, connecting from 127.0.0.1 once a second, is served within
// 5 s every time.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "crowd_helper.h"

namespace {

struct CrowdCase {
  const char* name;
  StrangerKind kind;
  int strangers;
  int addresses;  // 127.0.0.2 and up, one for each
};

// The case's name where GoogleTest names the parameter.
void PrintTo(const CrowdCase& c, std::ostream* out) { *out << c.name; }

class ChatCrowdedPortTest : public ::testing::TestWithParam<CrowdCase> {};

TEST_P(ChatCrowdedPortTest, PartnerIsServedEveryTime) {
  const CrowdCase& c = GetParam();
  ExpectPartnerServedAmong(c.name, {c.kind, c.strangers, LoopbackAddresses(2, c.addresses)}, 5.0);
}

INSTANTIATE_TEST_SUITE_P(
    Strangers, ChatCrowdedPortTest,
    ::testing::Values(CrowdCase{"StartFrameFromOneAddress", StrangerKind::kStartFrame, 256, 1},
                      CrowdCase{"StartFrameFromEightAddresses", StrangerKind::kStartFrame, 256, 8},
                      CrowdCase{"SilentFromOneAddress", StrangerKind::kSilent, 256, 1},
                      CrowdCase{"SilentFromEightAddresses", StrangerKind::kSilent, 256, 8},
                      CrowdCase{"PacedFromOneAddress", StrangerKind::kPaced, 96, 1},
                      CrowdCase{"PacedFromEightAddresses", StrangerKind::kPaced, 96, 8}),
    [](const ::testing::TestParamInfo<CrowdCase>& info) { return std::string(info.param.name); });

}  // namespace
