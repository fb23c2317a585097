// The checks before a commit: each refusal's exact text, the limits on both sides, and what a
// running chat service forbids.
#include "dialogs/preference_checks.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "preference_test_helper.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/wait_until.h"
#include "refusal_texts.h"

namespace {

using PreferenceChecksTest = PreferenceTest;

// A mail user and a password must come together. These texts are compared whole, so the line
// breaks inside and at the end count.
const std::string kNoPassword =
    "E-Mail username and password not set correctly\nYou did not enter your E-Mail password\n";
const std::string kNoUser =
    "E-Mail username and password not set correctly\nYou did not enter your E-Mail username\n";
// Expected as the separate second part of a refusal, not as the end of its message. A shown box
// joins the two.
const std::string kEndFirst = "\nEnd all chat services and file transfers first\n";
const std::string kFolderRefusal = "Cannot make new profile directory";
const std::string kScreenNameEdgeBlank = "A screen name cannot begin or end with a blank\n";
const std::string kScreenNameHash = "A screen name cannot have # right after its first blank\n";
const std::string kScreenNameLineBreak = "A screen name cannot hold a line break\n";

// One change to the stored state and what the check must answer. The change gets the application
// as well as the panel's values, because some refusals depend on a running service.
struct CheckCase {
  const char* name;
  std::function<void(AppGlobals&, PreferenceValues&)> change;
  std::string message;  // empty: accepted
  // A refusal with no second part carries a single blank, not an empty text, so cases without
  // kEndFirst leave this default.
  std::string text1 = " ";
};

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Assigns through a C string, so a text would end at its first null byte; the cases use none.
void SetText(vqString& field, const std::string& text) { field = text.c_str(); }

// Every case starts from freshly read stored values with the service flags off, so a refusal can
// be laid to that case's own change.
TEST_F(PreferenceChecksTest, EachValueIsCheckedAgainstItsLimitsAndTheRunningServices) {
  // Shows that key length is counted in bytes, not characters: three of these make 9 bytes and
  // pass the minimum of 8, while two make 6 and are refused.
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // Accepted ports run from 1025 to 65534 and keys from 8 to 128 bytes, with cases on both sides
  // of each limit. A port is read from its leading digits, so "2000x" counts as 2000, while "abc"
  // and an empty text are refused. 99999999999 does not fit a 32-bit int and must be refused, not
  // wrapped into the range.
  const std::vector<CheckCase> cases = {
      {"stored values", [](AppGlobals&, PreferenceValues&) {}, ""},
      {"port 1024", [](auto&, auto& v) { SetText(v.portText, "1024"); }, kPortRefusal},
      {"port 1025", [](auto&, auto& v) { SetText(v.portText, "1025"); }, ""},
      {"port 65534", [](auto&, auto& v) { SetText(v.portText, "65534"); }, ""},
      {"port 65535", [](auto&, auto& v) { SetText(v.portText, "65535"); }, kPortRefusal},
      {"port abc", [](auto&, auto& v) { SetText(v.portText, "abc"); }, kPortRefusal},
      {"port 2000x", [](auto&, auto& v) { SetText(v.portText, "2000x"); }, ""},
      {"port empty", [](auto&, auto& v) { SetText(v.portText, ""); }, kPortRefusal},
      {"port too large for int", [](auto&, auto& v) { SetText(v.portText, "99999999999"); },
       kPortRefusal},
      {"key of 7", [](auto&, auto& v) { SetText(v.sessionKey, "1234567"); }, kKeyRefusal},
      {"key of 8", [](auto&, auto& v) { SetText(v.sessionKey, "12345678"); }, ""},
      {"key of 128", [](auto&, auto& v) { SetText(v.sessionKey, std::string(128, 'k')); }, ""},
      {"key of 129", [](auto&, auto& v) { SetText(v.sessionKey, std::string(129, 'k')); },
       kKeyRefusal},
      {"blanks count", [](auto&, auto& v) { SetText(v.sessionKey, "  123456"); }, ""},
      {"blanks count, 7", [](auto&, auto& v) { SetText(v.sessionKey, " 123456"); }, kKeyRefusal},
      {"three 3-byte characters",
       [euro](auto&, auto& v) { SetText(v.sessionKey, Repeat(euro, 3)); }, ""},
      {"two 3-byte characters", [euro](auto&, auto& v) { SetText(v.sessionKey, Repeat(euro, 2)); },
       kKeyRefusal},
      {"port checked before key",
       [](auto&, auto& v) {
         // Both values are bad: 1 is below 1025 and "x" is shorter than 8 bytes. A single refusal
         // comes back, so the port's text proves which check runs first.
         SetText(v.portText, "1");
         SetText(v.sessionKey, "x");
       },
       kPortRefusal},
      {"user without password", [](auto&, auto& v) { SetText(v.mailUser, "bob"); }, kNoPassword},
      {"password without user", [](auto&, auto& v) { SetText(v.mailPassword, "pw"); }, kNoUser},
      {"placeholder without user",
       [](auto&, auto& v) { SetText(v.mailPassword, kStoredPasswordPlaceholder); }, kNoUser},
      {"user with placeholder",
       [](auto&, auto& v) {
         // The placeholder counts as a password that was given, so the pair is complete.
         SetText(v.mailUser, "bob");
         SetText(v.mailPassword, kStoredPasswordPlaceholder);
       },
       ""},
      {"new port while hosting",
       [](auto& app, auto& v) {
         app.hosting = 1;
         // 2000 is within the limits, so this refusal can come from nothing but the running
         // service.
         SetText(v.portText, "2000");
       },
       "Cannot change the port number", kEndFirst},
      {"new port while connected",
       [](auto& app, auto& v) {
         app.connected = 1;
         SetText(v.portText, "2000");
       },
       "Cannot change the port number", kEndFirst},
      {"same port while hosting, written otherwise",
       [](auto& app, auto& v) {
         app.hosting = 1;
         // The comparison is by number, not by text: "59152abc" reads as 59152, the port already
         // stored, so nothing changes and hosting does not matter.
         SetText(v.portText, "59152abc");
       },
       ""},
      {"new port during a transfer alone",
       [](auto& app, auto& v) {
         // A transfer without hosting or a connection leaves the port free to change, though the
         // same flag blocks a new folder below.
         app.transferActive = 1;
         SetText(v.portText, "2000");
       },
       ""},
      {"new folder while hosting",
       [](auto& app, auto& v) {
         app.hosting = 1;
         SetText(v.profileFolder, "/tmp/elsewhere");
       },
       kFolderRefusal, kEndFirst},
      {"new folder while connected",
       [](auto& app, auto& v) {
         app.connected = 1;
         SetText(v.profileFolder, "/tmp/elsewhere");
       },
       kFolderRefusal, kEndFirst},
      {"new folder during a transfer",
       [](auto& app, auto& v) {
         app.transferActive = 1;
         SetText(v.profileFolder, "/tmp/elsewhere");
       },
       kFolderRefusal, kEndFirst},
      {"new folder while sending",
       [](auto& app, auto& v) {
         // This is a separate field from transferActive, which stays 0 here; either one is enough
         // to refuse the move.
         app.transferState = 1;
         SetText(v.profileFolder, "/tmp/elsewhere");
       },
       kFolderRefusal, kEndFirst},
      {"same folder with a trailing separator while hosting",
       [](auto& app, auto& v) {
         app.hosting = 1;
         // Appends to the stored folder. The trailing separator must not make it look like another
         // folder, or an unchanged setting would be refused while hosting.
         v.profileFolder << "/";
       },
       ""},
      {"relative folder", [](auto&, auto& v) { SetText(v.profileFolder, "rel/dir"); },
       kFolderRefusal},
      {"empty folder", [](auto&, auto& v) { SetText(v.profileFolder, ""); }, kFolderRefusal},
      {"home folder", [](auto&, auto& v) { SetText(v.profileFolder, "~/Q"); }, ""},
      {"home itself", [](auto&, auto& v) { SetText(v.profileFolder, "~"); }, ""},
      {"another user's home", [](auto&, auto& v) { SetText(v.profileFolder, "~bob/Q"); },
       kFolderRefusal},
      // The configuration file could not give these names back: refused as Host's prompt does.
      {"screen name with a leading blank",
       [](auto&, auto& v) { SetText(v.screenName, " alice"); }, kScreenNameEdgeBlank},
      {"screen name with a trailing blank",
       [](auto&, auto& v) { SetText(v.screenName, "alice "); }, kScreenNameEdgeBlank},
      {"screen name with a trailing tab",
       [](auto&, auto& v) { SetText(v.screenName, "alice\t"); }, kScreenNameEdgeBlank},
      {"screen name with # after its first blank",
       [](auto&, auto& v) { SetText(v.screenName, "alice #1"); }, kScreenNameHash},
      {"screen name with a line break",
       [](auto&, auto& v) { SetText(v.screenName, "ali\nce"); }, kScreenNameLineBreak},
      {"screen name with # after a later blank",
       [](auto&, auto& v) { SetText(v.screenName, "alice b #1"); }, ""},
      {"screen name with inner blanks", [](auto&, auto& v) { SetText(v.screenName, "a b"); }, ""},
  };
  for (const CheckCase& check : cases) {
    SCOPED_TRACE(check.name);
    // All cases share one application, so flags set by an earlier case would otherwise refuse
    // later ones.
    app_->hosting = 0;
    app_->connected = 0;
    app_->transferActive = 0;
    app_->transferState = 0;
    // Taken after the reset and anew for each case, so edits to the values do not carry over
    // either.
    PreferenceValues values = Shown();
    check.change(*app_, values);
    const std::optional<PreferenceRefusal> refusal = CheckPreferences(*app_, values, environment_);
    if (check.message.empty()) {
      // The message is streamed when the expectation fails, which is when the refusal holds a
      // value, so the dereference is valid.
      EXPECT_FALSE(refusal.has_value()) << refusal->message;
      continue;
    }
    // Must stop the test here, since the lines below read through the optional. The remaining
    // cases are then not run.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->message, check.message);
    EXPECT_EQ(refusal->text1, check.text1);
    EXPECT_EQ(refusal->text2, " ");
  }
}

// "~" needs an absolute path to stand for it: HOME is tried first, then the account's home, and
// with neither the folder is refused.
TEST_F(PreferenceChecksTest, AHomeFolderNeedsAnAbsoluteHome) {
  PreferenceValues values = Shown();
  values.profileFolder = "~/Q";
  // No account home has been set at this point, so a missing or relative HOME leaves nothing to
  // fall back on.
  environment_.Unset("HOME");
  ASSERT_TRUE(CheckPreferences(*app_, values, environment_).has_value());
  environment_.Set("HOME", "relative/home");
  ASSERT_TRUE(CheckPreferences(*app_, values, environment_).has_value());

  // The trailing slash must not be doubled: "user/" and "~/Q" give "user/Q" under the scratch
  // folder.
  environment_.Set("HOME", scratch_.File("user") + "/");
  // The plan is asked for directly because an accepted check returns no refusal and so cannot show
  // the resulting path.
  const ProfileFolderPlan plan = PlanProfileFolder(*app_, values.profileFolder, environment_);
  EXPECT_EQ(plan.kind, ProfileFolderPlan::Kind::kMove);
  EXPECT_EQ(Text(plan.folder), scratch_.File("user") + "/Q");

  // Without an absolute HOME, the account's home from the user database stands for "~".
  environment_.Set("HOME", "relative/home");
  // Set this late on purpose: any earlier, the relative HOME above would have been accepted
  // through this fallback.
  environment_.SetAccountHome(scratch_.File("account"));
  const ProfileFolderPlan fromAccount =
      PlanProfileFolder(*app_, values.profileFolder, environment_);
  EXPECT_EQ(fromAccount.kind, ProfileFolderPlan::Kind::kMove);
  EXPECT_EQ(Text(fromAccount.folder), scratch_.File("account") + "/Q");
}

TEST_F(PreferenceChecksTest, ARefusedCommitAppliesNothingAndShowsTheMessage) {
  const std::string iniBefore = Ini();
  PreferenceValues values = Shown();
  // This name is valid by itself. It must still be dropped, because one refused value holds back
  // the whole commit.
  values.screenName = "changed";
  values.portText = "1024";
  EXPECT_EQ(Commit(values), 0);
  // The two blanks at the end are the refusal's unused second and third parts, joined to the
  // message.
  EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(kPortRefusal) + "  "});
  EXPECT_EQ(Text(app_->screenName), "Quorin");
  EXPECT_EQ(Ini(), iniBefore);

  // Boxes add up over the commits of a test, so the first refusal would otherwise be in the next
  // comparison.
  ClearBoxes();
  app_->hosting = 1;
  // Reading the stored values again drops the bad port, leaving the folder as the sole reason to
  // refuse.
  values = Shown();
  values.screenName = "changed";
  values.profileFolder = "/tmp/elsewhere";
  EXPECT_EQ(Commit(values), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kFolderRefusal + kEndFirst + " "});
  EXPECT_EQ(Text(app_->screenName), "Quorin");
  EXPECT_EQ(Ini(), iniBefore);
}

// A screen name the file cannot give back is refused before anything is applied: neither memory
// nor the file take it (or any other change of the same Accept).
TEST_F(PreferenceChecksTest, AScreenNameTheFileCannotHoldChangesNothing) {
  const std::string iniBefore = Ini();
  PreferenceValues values = Shown();
  values.screenName = "alice ";
  // An acceptable port in the same commit, to show that it is held back along with the name.
  values.portText = "2000";
  EXPECT_EQ(Commit(values), 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{kScreenNameEdgeBlank + "  "});
  EXPECT_EQ(Text(app_->screenName), "Quorin");
  EXPECT_NE(app_->chatPort.load(), 2000);
  EXPECT_EQ(Ini(), iniBefore);
}

// A run that goes on until it is released, in place of a file transfer's.
class HeldRun : public vqThread {
 public:
  // Atomic because the test's thread sets it while the run's thread reads it.
  std::atomic<bool> release{false};

 protected:
  int Run(vqThreadRecord*) override {
    // A nonzero result from the sleep also ends the run, so it does not hang on the release alone.
    while (!release.load() && SleepMilliseconds(10) == 0) {
    }
    return 0;
  }
};

TEST_F(PreferenceChecksTest, AnUploadRunStopsAFolderMoveOnlyWhileItGoes) {
  // Must come first: the sessions pointer is dereferenced on the next line.
  AttachSessionObjects(*app_);
  SessionObjects& objects = *app_->sessions;
  HeldRun upload;
  ASSERT_EQ(StartThreadRun(objects, upload, objects.uploadThreadRecord), kThreadNoError);
  PreferenceValues values = Shown();
  values.profileFolder = "/tmp/elsewhere";
  // The test sets none of the hosting, connection or transfer flags, so the answer rests on the
  // upload's thread record.
  EXPECT_TRUE(ChatServicesRunning(*app_));
  EXPECT_TRUE(CheckPreferences(*app_, values, environment_).has_value());

  // An ended run whose record nobody dropped yet no longer counts.
  upload.release = true;
  ASSERT_TRUE(WaitUntil([&] {
    // The record is read under its lock, as the ending run may be changing it at the same moment.
    std::lock_guard<std::mutex> hold(objects.recordLock);
    return objects.uploadThreadRecord->State() == kThreadExited;
  }));
  EXPECT_FALSE(ChatServicesRunning(*app_));
  EXPECT_FALSE(CheckPreferences(*app_, values, environment_).has_value());
  // Frees the record's slot while the run object, a local of this test, still exists.
  EXPECT_TRUE(StopThreadRun(objects, upload, objects.uploadThreadRecord, 1).SlotFreed());
}

}  // namespace
