// Strangers at the chat port that keep the partner out: callers from the partner's own address
// that send the start frame of the authentication and then nothing, renewing their connection as
// soon as the host drops it. With the program's own deadlines for the time before the key is
// proven, a real partner connecting once a second is served within 5 s, every time.
#include <gtest/gtest.h>

#include "crowd_helper.h"

namespace {

TEST(ChatStalledCallersTest, EightStalledCallersRenewingKeepNoPartnerOut) {
  ExpectPartnerServedAmong("8 stalled callers", {StrangerKind::kStartFrame, 8, {"127.0.0.1"}}, 5.0);
}

TEST(ChatStalledCallersTest, SixtyFourStalledCallersRenewingKeepNoPartnerOut) {
  ExpectPartnerServedAmong("64 stalled callers", {StrangerKind::kStartFrame, 64, {"127.0.0.1"}},
                           5.0);
}

}  // namespace
