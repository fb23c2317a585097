// What the panel shows of the configuration, the built-in values, and the change test.
#include "dialogs/preference_values.h"

#include <functional>
#include <string>
#include <vector>

#include "preference_test_helper.h"

namespace {

using PreferenceValuesTest = PreferenceTest;

// The values are set straight into the globals and read back through Shown(), so each check
// compares one stored setting with the form the panel gives it: numbers as text, a flag as 0 or 1,
// the password masked.
TEST_F(PreferenceValuesTest, ShownValuesAreTheConfigurationWithThePasswordHidden) {
  AppGlobals& app = *app_;
  app.SetShared(app.screenName, "alice");
  app.chatPort = 2345;
  app.mailServer = "mail.example.test";
  app.mailPort = 587;
  app.SetShared(app.smtpUserName, "bob");
  app.SetShared(app.smtpPassword, "secret password");
  app.encryptionMode = 3;
  app.enableAudio = 2;  // any value but 0 is on

  PreferenceValues shown = Shown();
  EXPECT_EQ(Text(shown.screenName), "alice");
  EXPECT_EQ(Text(shown.portText), "2345");
  EXPECT_EQ(Text(shown.mailServer), "mail.example.test");  // the host alone
  EXPECT_EQ(Text(shown.mailUser), "bob");
  // A stored password shows as this fixed text and not as itself. An empty one leaves the field
  // empty, as the second half of the test checks, so the panel still tells whether a password is
  // stored.
  EXPECT_EQ(Text(shown.mailPassword), "WHE9206598676");
  EXPECT_EQ(shown.encryptionMode, 3);
  EXPECT_EQ(shown.audio, 1);
  EXPECT_EQ(Text(shown.profileFolder), Text(app.baseFolder));

  app.SetShared(app.smtpPassword, "");
  EXPECT_EQ(Text(Shown().mailPassword), "");
  app.encryptionMode = 0;  // not offered: the first choice
  EXPECT_EQ(Shown().encryptionMode, 1);
}

// Each change is applied alone to a fresh set of shown values, so a field left out of the
// comparison fails under its own name.
TEST_F(PreferenceValuesTest, WhatIsShownIsUnmodifiedAndEachFieldChangedAloneIsModified) {
  using Change = std::function<void(PreferenceValues&)>;
  // The flags are inverted rather than set, which makes a change whatever their starting value is.
  // "mail server case" differs from the stored host in letter case alone, and the last entry
  // appends one blank; both must count as changes.
  const std::vector<std::pair<const char*, Change>> changes = {
      {"screen name", [](auto& v) { v.screenName = "other"; }},
      {"port", [](auto& v) { v.portText = "2000"; }},
      {"key", [](auto& v) { v.sessionKey = "another key"; }},
      {"banner", [](auto& v) { v.banner = "banner"; }},
      {"profile folder", [](auto& v) { v.profileFolder = "/elsewhere"; }},
      {"audio", [](auto& v) { v.audio = !v.audio; }},
      {"uploads", [](auto& v) { v.uploads = !v.uploads; }},
      {"launch", [](auto& v) { v.autoLaunch = !v.autoLaunch; }},
      {"echo keys", [](auto& v) { v.echoKeys = !v.echoKeys; }},
      {"mail server", [](auto& v) { v.mailServer = "other.example.test"; }},
      {"mail server case", [](auto& v) { v.mailServer = "MAIL.example.test"; }},
      {"return address", [](auto& v) { v.returnAddress = "me@example.test"; }},
      {"public address", [](auto& v) { v.ipAddress = "192.0.2.1"; }},
      {"remember mail", [](auto& v) { v.rememberMail = !v.rememberMail; }},
      {"mail user", [](auto& v) { v.mailUser = "carol"; }},
      {"logging", [](auto& v) { v.logging = !v.logging; }},
      {"mode", [](auto& v) { v.encryptionMode = 2; }},
      {"remember key", [](auto& v) { v.rememberKey = !v.rememberKey; }},
      {"password emptied", [](auto& v) { v.mailPassword = ""; }},
      {"password retyped", [](auto& v) { v.mailPassword = "stored password"; }},
      {"trailing blank in a name", [](auto& v) { v.screenName << " "; }},
  };
  AppGlobals& app = *app_;
  // The "mail server case" entry needs this host in lower case to differ from it by case only.
  app.mailServer = "mail.example.test";
  app.SetShared(app.smtpUserName, "bob");
  // The first pass starts with a masked password in the field, the second with an empty one.
  // Retyping "stored password" is a change even in the first pass, since the field then no longer
  // holds the mask.
  for (const char* stored : {"stored password", ""}) {
    SCOPED_TRACE(stored);
    app.SetShared(app.smtpPassword, stored);
    // Unchanged values must give 0 first, or the 1 expected from each change below would prove
    // nothing.
    EXPECT_EQ(PreferencesModified(app, Shown()), 0);
    for (const auto& [name, change] : changes) {
      SCOPED_TRACE(name);
      // Taken anew for each change so that the changes do not add up.
      PreferenceValues values = Shown();
      change(values);
      // Without a stored password the field is empty already.
      if (std::string(name) == "password emptied" && *stored == '\0') continue;
      EXPECT_EQ(PreferencesModified(app, values), 1);
    }
  }

  // The port is compared by the number its text reads as, unlike the names, where a trailing blank
  // already counts.
  PreferenceValues sameNumber = Shown();
  sameNumber.portText << "x";  // "59152x" reads as the same port
  EXPECT_EQ(PreferencesModified(app, sameNumber), 0);
  // The loop's last pass left the stored password empty, so the field starts empty here and any
  // typed text is a change.
  PreferenceValues typedWithoutStored = Shown();
  typedWithoutStored.mailPassword = "new";
  EXPECT_EQ(PreferencesModified(app, typedWithoutStored), 1);
}

TEST_F(PreferenceValuesTest, BuiltInValuesReplaceOnlyPortKeyChecksAndMode) {
  AppGlobals& app = *app_;
  PreferenceValues values = Shown();
  values.screenName = "alice";
  values.portText = "2000";
  values.sessionKey = "a typed key";
  values.banner = "banner";
  values.profileFolder = "/somewhere";
  values.mailServer = "mail.example.test";
  values.mailUser = "bob";
  values.mailPassword = "pw";
  // The six checks expected to come on start at 0, while logging starts at 1 and the mode at 3.
  // Each value to be replaced thus differs from its built-in one beforehand, and a skipped field
  // shows up below.
  values.audio = values.uploads = values.autoLaunch = values.echoKeys = 0;
  values.rememberKey = values.rememberMail = 0;
  values.logging = 1;
  values.encryptionMode = 3;

  PutBuiltInPreferences(app, values);
  EXPECT_EQ(Text(values.portText), "59152");
  EXPECT_EQ(Text(values.sessionKey), Text(app.defaultSessionKey));
  EXPECT_EQ(values.encryptionMode, 1);
  EXPECT_EQ(values.audio + values.uploads + values.autoLaunch + values.echoKeys, 4);
  EXPECT_EQ(values.rememberKey + values.rememberMail, 2);
  EXPECT_EQ(values.logging, 0);
  // From here on the typed values must come through as they were, because they belong to the user
  // and have no built-in replacement.
  EXPECT_EQ(Text(values.screenName), "alice");
  EXPECT_EQ(Text(values.banner), "banner");
  EXPECT_EQ(Text(values.profileFolder), "/somewhere");
  EXPECT_EQ(Text(values.mailServer), "mail.example.test");
  EXPECT_EQ(Text(values.mailUser), "bob");
  EXPECT_EQ(Text(values.mailPassword), "pw");
}

}  // namespace
