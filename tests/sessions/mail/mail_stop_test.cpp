// StopSendmailThread: its answer and its reports for every way a stop can go.
#include "sessions/mail/mail_stop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/app_globals.h"
#include "sessions/control/session_objects.h"
#include "tests/common/recording_windows.h"
#include "tests/common/wait_until.h"
#include "tests/sessions/session_test_helper.h"

namespace {

using MailRun = ScriptedRun<SendmailThread>;

class MailStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.SetDefaults();
    app_.windows = &windows_;
    app_.statusOutputEnabled = 1;
    AttachSessionObjects(app_);
  }
  SessionObjects& Objects() { return *app_.sessions; }
  vqThreadRecord*& Slot() { return Objects().sendmailThreadRecord; }

  // The report texts after their stamps ("Mmm dd hh:mm:ss: ").
  std::vector<std::string> Reports() const {
    std::vector<std::string> texts;
    for (const std::string& line : windows_.Texts(RecordingWindows::Kind::kStatusLine)) {
      const size_t colon = line.find(": ");
      texts.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    }
    return texts;
  }

  RecordingWindows windows_;
  AppGlobals app_;
};

TEST_F(MailStopTest, NothingToStopIsStoppedWithoutAWord) {
  EXPECT_EQ(StopSendmailThread(app_, 0), 1);
  AppGlobals bare;  // no session objects at all
  EXPECT_EQ(StopSendmailThread(bare, 0), 1);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(MailStopTest, ARunningOrEndedRunIsStoppedAndItsRecordDropped) {
  for (bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "ended");
    windows_.Clear();
    MailRun mail(app_, [running](MailRun&) { return running ? vqThread::Sleep(7200) : 0; });
    ASSERT_EQ(StartThreadRun(Objects(), mail, Slot()), kThreadNoError);
    vqThreadRecord* record = Slot();
    if (running) {
      ASSERT_TRUE(WaitUntil([&] { return mail.entered.load(); }));
    } else {
      ASSERT_TRUE(WaitUntil([&] { return record->State() == kThreadExited; }));
    }
    EXPECT_EQ(StopSendmailThread(app_, 0), 1);
    EXPECT_FALSE(HasThreadRun(Objects(), Slot()));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Stopping sendmail thread",
                                                   "Sendmail thread stopped"}));
  }
}

// A run cannot stop itself: that is the one stop that fails here, with or without force.
TEST_F(MailStopTest, AStopThatFailsKeepsTheRunUnlessForced) {
  const struct {
    int force;
    int answer;
    bool keptInSlot;
    std::vector<std::string> reports;
  } cases[] = {
      {0, 0, true, {"Stopping sendmail thread", "Error stopping sendmail thread"}},
      {1, 1, false,
       {"Stopping sendmail thread", "Error stopping sendmail thread",
        "Sendmail thread forced to stop"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.force);
    windows_.Clear();
    std::atomic<int> answer{-1};
    std::atomic<bool> keptInSlot{false};
    std::atomic<bool> go{false};
    MailRun mail(app_, [&](MailRun&) {
      WaitUntil([&] { return go.load(); });
      answer = StopSendmailThread(app_, c.force);
      keptInSlot = HasThreadRun(Objects(), Slot());
      return 0;
    });
    ASSERT_EQ(StartThreadRun(Objects(), mail, Slot()), kThreadNoError);
    // Taken before the run stops itself; afterwards it is in its slot again, or kept aside by
    // the forced stop.
    vqThreadRecord* record = Slot();
    go = true;
    ASSERT_TRUE(WaitUntil([&] { return record->State() == kThreadExited; }));
    EXPECT_EQ(answer.load(), c.answer);
    EXPECT_EQ(keptInSlot.load(), c.keptInSlot);
    EXPECT_EQ(Reports(), c.reports);

    windows_.Clear();
    EXPECT_EQ(StopSendmailThread(app_, 0), 1);  // the ended run, when it was kept, goes now
    EXPECT_FALSE(HasThreadRun(Objects(), Slot()));
    // Drops the record a forced stop kept aside while `mail` still exists, then starts afresh.
    app_.sessions.reset();
    AttachSessionObjects(app_);
  }
}

}  // namespace
