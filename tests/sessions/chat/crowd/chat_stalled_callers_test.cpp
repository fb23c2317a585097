// Strangers at the chat port that keep the partner out: callers from the partner's own address
// that send the start frame of the authentication and then nothing, renewing their connection as
// soon as the host drops it. With the program's own deadlines for the time before the key is
// proven, a real partner connecting once a second is served within 5 s, every time.
#include <gtest/gtest.h>

#include <string>

#include "crowd_helper.h"

namespace {

constexpr double kServedWithinSeconds = 5.0;

void PartnerIsServedWhileCallersStall(int stalled) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  Strangers strangers(line.port, StrangerKind::kStartFrame, stalled, {"127.0.0.1"});
  // The strangers hold their places before the partner first tries.
  ASSERT_TRUE(strangers.WaitForAll());

  const PartnerTries tries = TryPartner(line, kPartnerTries, kServedWithinSeconds);
  PrintTries(std::to_string(stalled) + " stalled callers", tries, strangers.Connections());
  EXPECT_EQ(tries.notServed, 0) << "tries not served within " << kServedWithinSeconds << " s";
}

TEST(ChatStalledCallersTest, EightStalledCallersRenewingKeepNoPartnerOut) {
  PartnerIsServedWhileCallersStall(8);
}

TEST(ChatStalledCallersTest, SixtyFourStalledCallersRenewingKeepNoPartnerOut) {
  PartnerIsServedWhileCallersStall(64);
}

}  // namespace
