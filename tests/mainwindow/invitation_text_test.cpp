/*
 * Checks that InvitationText turns a set of facts and a fixed time into the exact invitation text,
 * and that InvitationFactsOf fills those facts from an AppGlobals. The first test builds the facts
 * by hand and compares the whole result, line by line. The second sets each shared string on the
 * state and reads it back from the facts.
 */
#include "mainwindow/invitation_text.h"

#include <gtest/gtest.h>

#include <string>

#include "app/app_globals.h"
#include "support/files/time_stamp.h"

namespace {

// 13 December 2026, 12:00 UTC: the same month and year in every time zone.
constexpr int64_t kNow = 1797163200;

InvitationFacts Facts(const char* userAddress) {
  InvitationFacts facts;
  facts.screenName = "alice";
  facts.userIpAddress = userAddress;
  facts.sessionServerText =
      "Private Network Address: 192.168.1.5\nPublic Internet Address: 81.2.3.4\n";
  facts.sessionKey = "secret key 123";
  facts.chatPort = 4123;
  return facts;
}

// Goes through the same FormatLong call with the same kNow, so the expected first line does not
// spell out an hour that may differ between machines.
std::string DateLine() {
  vqTimeStamp stamp;
  return std::string(stamp.FormatLong(false, kNow)) + "\n";
}

TEST(InvitationTextTest, NamesTheDetectedAddressesOrOnlyTheUsersOwn) {
  const std::string head = DateLine() +
                           "\n"
                           "This is an invitation to join the alice chat session\n"
                           "The alice chat line is open at:\n"
                           "\n";
  const std::string tail =
      "Port Number: 4123\n"
      "Encryption Key: secret key 123\n"
      "\n";
  struct Case {
    const char* userAddress;
    std::string addressLines;
  };
  const Case cases[] = {
      {"", "Private Network Address: 192.168.1.5\nPublic Internet Address: 81.2.3.4\n"},
      {"203.0.113.9", "Internet Address: 203.0.113.9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.userAddress);
    const vqString text = InvitationText(Facts(c.userAddress), kNow);
    EXPECT_EQ(std::string(text.c_str()), head + c.addressLines + tail);
    // The text contains the session key, so the whole result must carry the secret mark.
    EXPECT_TRUE(text.IsSecret());
  }
  // The date uses the abbreviated month.
  EXPECT_EQ(DateLine().compare(0, 4, "Dec "), 0) << DateLine();
}

TEST(InvitationTextTest, FactsAreCopiedFromTheState) {
  AppGlobals app;
  app.SetShared(app.screenName, "bob");
  app.SetShared(app.userIpAddress, "10.0.0.2");
  app.SetShared(app.sessionServerText, "lines\n");
  app.SetShared(app.sessionKey, "k3y");
  app.chatPort = 5000;
  const InvitationFacts facts = InvitationFactsOf(app);
  EXPECT_STREQ(facts.screenName.c_str(), "bob");
  EXPECT_STREQ(facts.userIpAddress.c_str(), "10.0.0.2");
  EXPECT_STREQ(facts.sessionServerText.c_str(), "lines\n");
  EXPECT_STREQ(facts.sessionKey.c_str(), "k3y");
  EXPECT_TRUE(facts.sessionKey.IsSecret());
  EXPECT_EQ(facts.chatPort, 5000);
}

}  // namespace
