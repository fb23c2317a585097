// ServiceStops: the lines, the questions, the results and the flags of every stop, over runs in
// the services' slots; the chat server and the session also as a real chat line.
#include "mainwindow/service_stops.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "chat_line_helper.h"
#include "sessions/chat/chat_senders.h"
#include "sessions/control/session_objects.h"
#include "tests/common/recording_windows.h"
#include "tests/common/wait_until.h"
#include "tests/sessions/session_test_helper.h"

namespace {

// Answers the questions from a script (yes once it runs out) and keeps their texts.
struct ScriptedQuestion {
  std::vector<std::string> asked;
  std::deque<bool> answers;

  // The returned function keeps a pointer to this object, so the object must outlive every
  // ServiceStops given it. Assigning a new ScriptedQuestion in place is fine, as the address stays
  // the same.
  YesNoQuestion Seam() {
    return [this](const char* text) {
      asked.push_back(text);
      if (answers.empty()) return true;
      const bool yes = answers.front();
      answers.pop_front();
      return yes;
    };
  }
};

// The report texts after their stamps ("Mmm dd hh:mm:ss: ").
std::vector<std::string> ReportTexts(const RecordingWindows& windows) {
  std::vector<std::string> texts;
  for (const std::string& line : windows.Texts(RecordingWindows::Kind::kStatusLine)) {
    // Looks for a colon followed by a blank, which skips those inside the time: "Dec 13 10:00:00:
    // Stopping" gives "Stopping". A line without a stamp is kept whole.
    const size_t colon = line.find(": ");
    texts.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
  }
  return texts;
}

// Called without recordLock held, unlike the slot reads in Ended, which take the lock themselves.
bool Holds(SessionObjects& objects, vqThreadRecord* const& slot) {
  return HasThreadRun(objects, slot);
}

enum class Service { kTransfer, kServer, kSession, kMail };

// One AppGlobals whose services run bodies that block until they are cancelled (or return at
// once), each in its own slot with the flags it stands for set.
class ServiceStopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.SetDefaults();
    app_.windows = &windows_;
    app_.statusOutputEnabled = 1;
    // Has to come before any use of Objects(), which dereferences app_.sessions without a check.
    AttachSessionObjects(app_);
  }
  // The scripted runs are declared after app_ and would be destroyed before it. Resetting the
  // session objects here lets them go while the runs, and the windows they report to, still exist.
  void TearDown() override { app_.sessions.reset(); }

  SessionObjects& Objects() { return *app_.sessions; }
  // Makes a new ServiceStops for each call, so whatever must last between two stops lives in app_
  // or question_.
  ServiceStops Stops() { return ServiceStops(app_, question_.Seam()); }

  // Starts `service`'s runs; `blocking` false: their bodies return at once (and have ended).
  void Start(Service service, bool blocking = true) {
    // The two-hour sleep outlasts any test, so in practice a blocking body ends only by being
    // cancelled.
    auto body = [blocking](auto&) { return blocking ? vqThread::Sleep(7200) : 0; };
    switch (service) {
      case Service::kTransfer:
        transferServer_ = std::make_unique<ScriptedRun<SppftServerThread>>(app_, body);
        upload_ = std::make_unique<ScriptedRun<SppftProcessThread>>(app_, body);
        ASSERT_EQ(StartThreadRun(Objects(), *transferServer_, Objects().transferServerThreadRecord),
                  kThreadNoError);
        ASSERT_EQ(StartThreadRun(Objects(), *upload_, Objects().uploadThreadRecord),
                  kThreadNoError);
        // StopFileTransfer goes by this flag: with it at 0 the same runs are removed without a
        // question or a report.
        app_.transferActive = 1;
        break;
      case Service::kServer:
        server_ = std::make_unique<ScriptedRun<SppcServerThread>>(app_, body);
        ASSERT_EQ(StartThreadRun(Objects(), *server_, Objects().serverThreadRecord),
                  kThreadNoError);
        app_.hosting = 1;
        app_.connectedClients = 1;
        break;
      case Service::kSession:
        receive_ = std::make_unique<ScriptedRun<SppcTkThread>>(app_, body);
        ASSERT_EQ(StartThreadRun(Objects(), *receive_, Objects().receiveThreadRecord),
                  kThreadNoError);
        app_.connected = 1;
        app_.receiveThreadRunning = 1;
        break;
      case Service::kMail:
        mail_ = std::make_unique<ScriptedRun<SendmailThread>>(app_, body);
        ASSERT_EQ(StartThreadRun(Objects(), *mail_, Objects().sendmailThreadRecord),
                  kThreadNoError);
        break;
    }
    // Thread start is asynchronous. Waiting until the body is entered makes sure that a following
    // stop meets a running body and not a thread still starting.
    ASSERT_TRUE(WaitUntil([&] { return Entered(service); }));
    if (!blocking) {
      // A body that has returned is not yet an exited thread, so the wait is for the record's
      // state.
      ASSERT_TRUE(WaitUntil([&] { return Ended(service); }));
    }
  }

  bool Entered(Service service) {
    switch (service) {
      case Service::kTransfer: return transferServer_->entered && upload_->entered;
      case Service::kServer: return server_->entered;
      case Service::kSession: return receive_->entered;
      case Service::kMail: return mail_->entered;
    }
    return false;
  }

  bool Ended(Service service) {
    // The records are shared with the threads, so the slots are read and their states checked
    // under one hold of the lock. An empty slot counts as not ended.
    std::lock_guard<std::mutex> hold(Objects().recordLock);
    for (vqThreadRecord* record : Slots(service)) {
      if (record == nullptr || record->State() != kThreadExited) return false;
    }
    return true;
  }

  // Copies the record pointers out of the slots, so the caller must hold recordLock for as long as
  // it uses them.
  std::vector<vqThreadRecord*> Slots(Service service) {
    switch (service) {
      case Service::kTransfer:
        return {Objects().transferServerThreadRecord, Objects().uploadThreadRecord};
      case Service::kServer: return {Objects().serverThreadRecord};
      case Service::kSession: return {Objects().receiveThreadRecord};
      case Service::kMail: return {Objects().sendmailThreadRecord};
    }
    return {};
  }

  // True while every run of `service` is still in its slot.
  bool Held(Service service) {
    switch (service) {
      case Service::kTransfer:
        return Holds(Objects(), Objects().transferServerThreadRecord) &&
               Holds(Objects(), Objects().uploadThreadRecord);
      case Service::kServer: return Holds(Objects(), Objects().serverThreadRecord);
      case Service::kSession: return Holds(Objects(), Objects().receiveThreadRecord);
      case Service::kMail: return Holds(Objects(), Objects().sendmailThreadRecord);
    }
    return false;
  }

  // The flags `service` stands for (all 1 while it runs as Start left it).
  std::vector<int> Flags(Service service) {
    switch (service) {
      case Service::kTransfer: return {app_.transferActive.load()};
      case Service::kServer: return {app_.hosting.load(), app_.connectedClients.load()};
      case Service::kSession: return {app_.connected.load(), app_.receiveThreadRunning.load()};
      case Service::kMail: return {};
    }
    return {};
  }

  // Result 1 means stopped and 0 means the user said no. The -1 at the end matches neither, so an
  // unhandled service would fail the test.
  int Stop(Service service, int force, int ask) {
    ServiceStops stops = Stops();
    switch (service) {
      case Service::kTransfer: return stops.StopFileTransfer(force, ask, 0);
      case Service::kServer: return stops.StopSppcServer(force, ask);
      case Service::kSession: return stops.StopSppcTk(force, ask);
      case Service::kMail: return stops.StopSendmail(force, ask);
    }
    return -1;
  }

  RecordingWindows windows_;
  AppGlobals app_;
  ScriptedQuestion question_;
  std::unique_ptr<ScriptedRun<SppftServerThread>> transferServer_;
  std::unique_ptr<ScriptedRun<SppftProcessThread>> upload_;
  std::unique_ptr<ScriptedRun<SppcServerThread>> server_;
  std::unique_ptr<ScriptedRun<SppcTkThread>> receive_;
  std::unique_ptr<ScriptedRun<SendmailThread>> mail_;
};

using Lines = std::vector<std::string>;

const char* Name(Service service) {
  switch (service) {
    case Service::kTransfer: return "transfer";
    case Service::kServer: return "server";
    case Service::kSession: return "session";
    case Service::kMail: return "mail";
  }
  return "?";
}

// The flags are set with no run behind them. Stopping must still clear them, including a client
// count of 2, and must stay silent although ask is 1.
TEST_F(ServiceStopsTest, NothingRunningIsStoppedWithoutAQuestionOrAWord) {
  app_.hosting = 1;
  app_.connectedClients = 2;
  app_.connected = 1;
  app_.chatRoomMode = 1;
  app_.receiveThreadRunning = 1;
  EXPECT_EQ(Stops().StopAllThreads(0, 1), 1);
  EXPECT_TRUE(question_.asked.empty());
  EXPECT_TRUE(ReportTexts(windows_).empty());
  for (int flag : {app_.hosting.load(), app_.connectedClients.load(), app_.connected.load(),
                   app_.chatRoomMode.load(), app_.receiveThreadRunning.load()}) {
    EXPECT_EQ(flag, 0);
  }
  // The stops must also cope with a null sessions pointer and report success.
  AppGlobals bare;  // no session objects at all
  EXPECT_EQ(ServiceStops(bare, question_.Seam()).StopAllThreads(0, 1), 1);
}

// Each service without a question, and with its question answered yes and no.
TEST_F(ServiceStopsTest, EachStopPutsItsLinesAndItsQuestionInOrder) {
  struct Case {
    Service service;
    int ask;
    // Used only when ask is 1; with ask 0 the answer stays in the script and no question is
    // expected.
    bool yes;
    int result;
    Lines questions;
    Lines reports;
    Lines conversation;
  };
  // The lines shared by both successful transfer stops, the process thread going before the server
  // thread. Only the closing line differs, saying "by user" when the question was asked.
  const Lines transferStopped = {"Stopping SPPFT thread", "SPPFT process thread stopped",
                                 "SPPFT server thread stopped"};
  auto plus = [](Lines lines, const std::string& last) {
    lines.push_back(last);
    return lines;
  };
  // A "Stopping" line comes before the question, so it stands alone in the rows answered no. The
  // session differs from the others: without a question it reports only that it stopped. A
  // transfer stopped by the user is also the one case that writes to the conversation.
  const Case cases[] = {
      {Service::kTransfer, 0, true, 1, {},
       plus(transferStopped, "SPPFT thread stopped during file transfer"), {}},
      {Service::kTransfer, 1, true, 1, {ServiceStops::kTransferQuestion},
       plus(transferStopped, "SPPFT thread stopped by user during file transfer"),
       {"File transfer terminated\n"}},
      {Service::kTransfer, 1, false, 0, {ServiceStops::kTransferQuestion},
       {"Stopping SPPFT thread"}, {}},
      {Service::kServer, 0, true, 1, {},
       {"Stopping SPPC server thread", "SPPC server thread stopped"}, {}},
      {Service::kServer, 1, true, 1, {ServiceStops::kHostingQuestion},
       {"Stopping SPPC server thread", "SPPC server thread stopped"}, {}},
      {Service::kServer, 1, false, 0, {ServiceStops::kHostingQuestion},
       {"Stopping SPPC server thread"}, {}},
      {Service::kSession, 0, true, 1, {}, {"SPPC TK thread stopped"}, {}},
      {Service::kSession, 1, true, 1, {ServiceStops::kSessionQuestion},
       {"Stopping SPPC TK thread", "SPPC TK thread stopped"}, {}},
      {Service::kSession, 1, false, 0, {ServiceStops::kSessionQuestion},
       {"Stopping SPPC TK thread"}, {}},
      {Service::kMail, 0, true, 1, {},
       {"Stopping sendmail thread", "Sendmail thread stopped"}, {}},
      {Service::kMail, 1, true, 1, {ServiceStops::kMailQuestion},
       {"Stopping sendmail thread", "Sendmail thread stopped"}, {}},
      {Service::kMail, 1, false, 0, {ServiceStops::kMailQuestion},
       {"Stopping sendmail thread"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Name(c.service)) + " ask " + std::to_string(c.ask) +
                 (c.yes ? " yes" : " no"));
    Start(c.service);
    // Removes what starting the run may have reported, so only the stop's own lines are compared.
    windows_.Clear();
    question_ = ScriptedQuestion();
    question_.answers = {c.yes};
    // Taken before the stop, to serve both as the expected flags after a no and as the number of
    // zeros expected after a yes.
    const std::vector<int> running = Flags(c.service);

    EXPECT_EQ(Stop(c.service, 0, c.ask), c.result);
    EXPECT_EQ(question_.asked, c.questions);
    EXPECT_EQ(ReportTexts(windows_), c.reports);
    EXPECT_EQ(windows_.Texts(RecordingWindows::Kind::kConversation), c.conversation);
    if (c.result == 1) {
      EXPECT_FALSE(Held(c.service));
      EXPECT_EQ(Flags(c.service), std::vector<int>(running.size(), 0));
    } else {
      EXPECT_TRUE(Held(c.service));
      EXPECT_EQ(Flags(c.service), running);
      // Also empties the slot for the next row, which may start the same service again.
      EXPECT_EQ(Stop(c.service, 0, 0), 1);  // the run goes now, without a question
    }
  }
}

TEST_F(ServiceStopsTest, AnEndedRunIsDroppedWithoutACancelAndReportedStopped) {
  // An ended run stays in its slot until a stop removes it. The script is empty, so a question, if
  // one is put, is answered yes.
  Start(Service::kServer, /*blocking=*/false);
  windows_.Clear();
  EXPECT_EQ(Stops().StopSppcServer(0, 1), 1);
  EXPECT_TRUE(server_->left);  // its body returned by itself: never cancelled
  EXPECT_EQ(ReportTexts(windows_),
            (Lines{"Stopping SPPC server thread", "SPPC server thread stopped"}));
  EXPECT_FALSE(Held(Service::kServer));
}

TEST_F(ServiceStopsTest, WithoutALiveSessionTheReceiveStopSaysSoButAsksNothing) {
  Start(Service::kSession);
  // Leaves the receive run in its slot but with no live session. The question depends on this
  // flag; the "Stopping" line still appears because ask is 1.
  app_.connected = 0;
  windows_.Clear();
  EXPECT_EQ(Stops().StopSppcTk(0, 1), 1);
  EXPECT_TRUE(question_.asked.empty());
  EXPECT_EQ(ReportTexts(windows_), (Lines{"Stopping SPPC TK thread", "SPPC TK thread stopped"}));
  EXPECT_FALSE(Held(Service::kSession));
}

// Runs left in the transfer slots while no transfer is in progress go silently (they are still
// cancelled and waited for).
TEST_F(ServiceStopsTest, LeftoverTransferRunsGoWithoutAWord) {
  Start(Service::kTransfer);
  app_.transferActive = 0;
  windows_.Clear();
  EXPECT_EQ(Stops().StopFileTransfer(0, 1, 0), 1);
  EXPECT_TRUE(question_.asked.empty());
  EXPECT_TRUE(ReportTexts(windows_).empty());
  // The two slots are checked one by one, since Held would already be false with only one of them
  // empty.
  EXPECT_FALSE(Holds(Objects(), Objects().transferServerThreadRecord));
  EXPECT_FALSE(Holds(Objects(), Objects().uploadThreadRecord));
}

// Off the thread that may ask (no question given) an ask counts as 0.
TEST_F(ServiceStopsTest, WithoutAQuestionAnAskStopsAsWithoutOne) {
  Start(Service::kSession);
  windows_.Clear();
  // The report matches the session row with ask 0 in the table above: the "Stopping SPPC TK
  // thread" line is missing too.
  EXPECT_EQ(ServiceStops(app_, YesNoQuestion()).StopSppcTk(0, 1), 1);
  EXPECT_EQ(ReportTexts(windows_), Lines{"SPPC TK thread stopped"});
}

TEST_F(ServiceStopsTest, StopAllWithoutForceEndsAtTheFirstNo) {
  for (Service service : {Service::kTransfer, Service::kServer, Service::kSession, Service::kMail}) {
    Start(service);
  }
  windows_.Clear();
  // One answer is enough: later questions would get yes from the empty script, so the single
  // recorded question and the four held runs prove that the stop ended at the first no.
  question_.answers = {false};
  EXPECT_EQ(Stops().StopAllThreads(0, 1), 0);
  EXPECT_EQ(question_.asked, Lines{ServiceStops::kTransferQuestion});
  EXPECT_EQ(ReportTexts(windows_), Lines{"Stopping SPPFT thread"});
  for (Service service : {Service::kTransfer, Service::kServer, Service::kSession, Service::kMail}) {
    SCOPED_TRACE(Name(service));
    EXPECT_TRUE(Held(service));
  }
}

// With force 1 a no skips only that service. The result is still 1 even though the chat server
// goes on, so a caller cannot read it as "everything has stopped".
TEST_F(ServiceStopsTest, StopAllWithForcePutsEveryQuestionAndKeepsWhatTheUserKept) {
  for (Service service : {Service::kTransfer, Service::kServer, Service::kSession, Service::kMail}) {
    Start(service);
  }
  windows_.Clear();
  // The answers are used up in the order the services are asked: transfer, chat server, session,
  // mail.
  question_.answers = {true, false, true, true};  // No to the chat server only
  EXPECT_EQ(Stops().StopAllThreads(1, 1), 1);
  EXPECT_EQ(question_.asked,
            (Lines{ServiceStops::kTransferQuestion, ServiceStops::kHostingQuestion,
                   ServiceStops::kSessionQuestion, ServiceStops::kMailQuestion}));
  EXPECT_TRUE(Held(Service::kServer));
  EXPECT_EQ(app_.hosting.load(), 1);
  for (Service service : {Service::kTransfer, Service::kSession, Service::kMail}) {
    SCOPED_TRACE(Name(service));
    EXPECT_FALSE(Held(service));
  }
}

// ---- Real runs: a host in accept, and a live session between two AppGlobals ----

TEST(ServiceStopsLineTest, AStoppedHostFreesItsPortForTheNextHosting) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  ScriptedQuestion question;
  EXPECT_EQ(ServiceStops(line.host.app, question.Seam()).StopSppcServer(0, 1), 1);
  EXPECT_EQ(question.asked, Lines{ServiceStops::kHostingQuestion});
  EXPECT_FALSE(line.ServerRunning());
  EXPECT_EQ(line.host.app.hosting.load(), 0);
  // The listening socket went with the run: the same port can be listened on again.
  SppcServerThread& server = line.host.Objects().serverThread;
  // Listening on the same port would fail if the stopped run still held its socket. Close then
  // releases the port again, as no run owns this socket.
  EXPECT_EQ(server.OpenListenSocket(line.port, "127.0.0.1"), 0);
  server.Close();
}

TEST(ServiceStopsLineTest, ANoToTheSessionQuestionLeavesTheSessionRunning) {
  ChatLine line;
  ASSERT_TRUE(line.Host());
  ASSERT_TRUE(line.Open());
  AppGlobals& alice = line.host.app;
  ScriptedQuestion question;
  // Both stops below draw on this one script: the first gets no, the second yes.
  question.answers = {false, true};

  // Force is 1 here, yet the no still wins: the call gives 0 and leaves both flags set.
  EXPECT_EQ(ServiceStops(alice, question.Seam()).StopSppcTk(1, 1), 0);
  EXPECT_EQ(alice.receiveThreadRunning.load(), 1);
  EXPECT_EQ(alice.connected.load(), 1);
  // The session goes on: bob's next line reaches alice.
  EXPECT_EQ(SendChatText(line.client.app, 0, vqString("still there?")), ChatSendResult::kSent);
  // The line crosses a real connection and is received on another thread, so the test waits for it
  // instead of checking at once.
  EXPECT_TRUE(line.host.WaitForConversation("bob Says>\nstill there?\n\n"));

  // A second stop asks again; yes ends the session on both sides.
  EXPECT_EQ(ServiceStops(alice, question.Seam()).StopSppcTk(1, 1), 1);
  EXPECT_EQ(question.asked, (Lines{ServiceStops::kSessionQuestion, ServiceStops::kSessionQuestion}));
  EXPECT_EQ(alice.connected.load(), 0);
  EXPECT_EQ(alice.receiveThreadRunning.load(), 0);
  // Alice's flags are already clear when the stop returns, but bob's side learns of the end
  // through the connection and has to be waited for.
  EXPECT_TRUE(line.client.WaitForSessionEnd());
}

}  // namespace
