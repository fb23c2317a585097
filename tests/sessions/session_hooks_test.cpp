// Each session thread class, run by a test body that blocks the way its real Run blocks (accept,
// a 7200-second receive, a silent mail server), is stopped promptly, and its hooks leave what
// they stand for.
#include <gtest/gtest.h>

#include <functional>

#include "app/app_globals.h"
#include "sessions/control/session_objects.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/recording_windows.h"
#include "tests/sessions/session_test_helper.h"

namespace {

using Kind = RecordingWindows::Kind;

template <typename Base>
int AcceptOnOwnHandle(ScriptedRun<Base>& self) {
  // No test lets anyone connect once the run has started, so only a cancel ends this wait. The
  // thread's own socket must already be listening.
  return self.Accept() >= 0 ? 0 : -1;
}

// Waits for one byte the partner never sends, as a session waits for the next frame.
template <typename Base>
int ReceiveOnOwnHandle(ScriptedRun<Base>& self) {
  uint8_t byte;
  // The wait may last 7200 seconds, far beyond kPromptSeconds (3.0), so a stop that merely sat out
  // the receive would fail the timing check.
  return self.Receive(self.Handle(), &byte, 1, 1, 7200, 0) == 1 ? 0 : -1;
}

template <typename Base>
int ReturnAtOnce(ScriptedRun<Base>&) {
  // A run that ends by itself goes through its finish hook instead of its cancel hook.
  return 0;
}

// A transfer run begins its level of the busy gauge first, as the real ones do.
template <typename Base>
std::function<int(ScriptedRun<Base>&)> BusyFirst(int (*body)(ScriptedRun<Base>&)) {
  return [body](ScriptedRun<Base>& self) {
    // This leaves the first kBusy call, index 0 of BusyCalls(); what the hook does to the gauge
    // follows as index 1.
    self.Busy().Begin();
    return body(self);
  };
}

// Gives each test a fresh state with session objects and recorded windows, plus a partner socket
// for the other end. Members are destroyed in reverse order, so windows_ is still there while app_
// goes and stops what may still run.
class SessionHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.SetDefaults();
    app_.windows = &windows_;
    AttachSessionObjects(app_);
  }
  SessionObjects& Objects() { return *app_.sessions; }

  // Connects `socket`'s own handle to a fresh listener; the listener keeps the accepted end.
  void ConnectToPartner(vqSocket& socket) {
    // Connecting and accepting on one thread works because the system completes a loopback
    // connection in the listen queue before accept is called. The ASSERT macros return from the
    // function they stand in, so this helper has to return void.
    ASSERT_GT(OpenLoopbackListener(partner_, 5), 0);
    ASSERT_GE(socket.Open(kSocketKindTcp, LocalPort(partner_.Handle()), "127.0.0.1"), 0);
    ASSERT_EQ(socket.Connect(), 0);
    ASSERT_GE(partner_.Accept(), 0);
  }

  std::vector<RecordingWindows::Call> BusyCalls() { return windows_.CallsOf(Kind::kBusy); }

  RecordingWindows windows_;
  AppGlobals app_;
  vqSocket partner_;
  // A start fills this pointer and a stop empties it, both through a reference. It is separate
  // from the record fields in SessionObjects, so one slot serves each thread class tested here.
  vqThreadRecord* slot_ = nullptr;
};

TEST_F(SessionHooksTest, ChatServerBlockedInAcceptEndsTheSessionFlagsAndItsListener) {
  ScriptedRun<SppcServerThread> server(app_, AcceptOnOwnHandle<SppcServerThread>);
  ASSERT_GT(OpenLoopbackListener(server, 5), 0);
  app_.connected = 1;
  app_.connectedClients = 1;
  app_.hosting = 1;
  ASSERT_EQ(StartThreadRun(Objects(), server, slot_), kThreadNoError);
  const TimedStop stop = StopWhenBlocked(Objects(), server, slot_);
  EXPECT_EQ(stop.result.outcome, ThreadStopOutcome::kStopped);
  EXPECT_LT(stop.seconds, kPromptSeconds);
  EXPECT_EQ(server.Handle(), -1);
  EXPECT_EQ(app_.connected.load(), 0);
  EXPECT_EQ(app_.connectedClients.load(), 0);
  EXPECT_EQ(app_.hosting.load(), 1);  // the stop command's business, not the hook's
  EXPECT_EQ(slot_, nullptr);
}

TEST_F(SessionHooksTest, ChatServerThatReturnsDoesTheSameFromItsFinish) {
  ScriptedRun<SppcServerThread> server(app_, ReturnAtOnce<SppcServerThread>);
  ASSERT_GT(OpenLoopbackListener(server, 5), 0);
  app_.connected = 1;
  app_.connectedClients = 2;
  ASSERT_EQ(StartThreadRun(Objects(), server, slot_), kThreadNoError);
  // An ended run keeps its record in slot_ until a stop or another start drops it, so its state
  // can still be read. The checks below come before the StopThreadRun call, which ties the closed
  // listener and the cleared flags to the finish hook alone.
  ASSERT_TRUE(WaitUntil([&] { return slot_->State() == kThreadExited; }));
  EXPECT_EQ(server.Handle(), -1);
  EXPECT_EQ(app_.connected.load(), 0);
  EXPECT_EQ(app_.connectedClients.load(), 0);
  EXPECT_EQ(StopThreadRun(Objects(), server, slot_, 0).outcome, ThreadStopOutcome::kEnded);
}

// The chat client and the chatroom client: a stop mid-handshake closes their own socket; a run
// that ended by itself keeps it (they have no finish hook: the connection may have been handed on).
TEST_F(SessionHooksTest, ConnectingClientsCloseTheirSocketWhenStopped) {
  {
    ScriptedRun<SppcClientThread> client(app_, ReceiveOnOwnHandle<SppcClientThread>);
    ConnectToPartner(client);
    ASSERT_EQ(StartThreadRun(Objects(), client, slot_), kThreadNoError);
    const TimedStop stop = StopWhenBlocked(Objects(), client, slot_);
    EXPECT_EQ(stop.result.outcome, ThreadStopOutcome::kStopped);
    EXPECT_LT(stop.seconds, kPromptSeconds);
    EXPECT_EQ(client.Handle(), -1);
    // A handle of -1 shows only what the object remembers; end of stream at the partner shows that
    // the connection itself was closed.
    EXPECT_TRUE(PartnerSeesClose(partner_.AcceptedHandle()));
    // Frees partner_ so that the second half can open its own listener and accepted connection on
    // it.
    partner_.Close();
  }
  {
    ScriptedRun<SppcrClientThread> client(app_, ReceiveOnOwnHandle<SppcrClientThread>);
    ConnectToPartner(client);
    ASSERT_EQ(StartThreadRun(Objects(), client, slot_), kThreadNoError);
    const TimedStop stop = StopWhenBlocked(Objects(), client, slot_);
    EXPECT_EQ(stop.result.outcome, ThreadStopOutcome::kStopped);
    EXPECT_LT(stop.seconds, kPromptSeconds);
    EXPECT_EQ(client.Handle(), -1);
    EXPECT_TRUE(PartnerSeesClose(partner_.AcceptedHandle()));
  }
}

TEST_F(SessionHooksTest, AConnectingClientThatEndedIsDroppedWithoutACancel) {
  ScriptedRun<SppcClientThread> client(app_, ReturnAtOnce<SppcClientThread>);
  ConnectToPartner(client);
  const int handle = client.Handle();
  ASSERT_EQ(StartThreadRun(Objects(), client, slot_), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return slot_->State() == kThreadExited; }));
  // Even with force set to 1, a run that has already ended is reported as kEnded and its cancel
  // hook stays out.
  EXPECT_EQ(StopThreadRun(Objects(), client, slot_, 1).outcome, ThreadStopOutcome::kEnded);
  EXPECT_EQ(client.Handle(), handle);  // no cancel hook ran
  EXPECT_TRUE(DescriptorIsOpen(handle));
}

TEST_F(SessionHooksTest, ReceiveThreadBlockedOnTheSessionStopsPromptly) {
  ASSERT_GT(OpenLoopbackListener(partner_, 5), 0);
  vqSocket caller;
  ASSERT_GE(caller.Open(kSocketKindTcp, LocalPort(partner_.Handle()), "127.0.0.1"), 0);
  ASSERT_EQ(caller.Connect(), 0);
  ASSERT_GE(partner_.Accept(), 0);
  // The connected handle moves to chatPeer, so the thread under test waits on a connection that is
  // not its own socket; closing only its own handle would not end the session.
  app_.chatPeer.AttachConnection(caller.ReleaseHandle());
  app_.connected = 1;
  ScriptedRun<SppcTkThread> receiver(app_, [this](ScriptedRun<SppcTkThread>& self) {
    uint8_t byte;
    return self.Receive(app_.chatPeer.socketHandle.load(), &byte, 1, 1, 7200, 0) == 1 ? 0 : -1;
  });
  ASSERT_EQ(StartThreadRun(Objects(), receiver, slot_), kThreadNoError);
  const TimedStop stop = StopWhenBlocked(Objects(), receiver, slot_);
  EXPECT_EQ(stop.result.outcome, ThreadStopOutcome::kStopped);
  EXPECT_LT(stop.seconds, kPromptSeconds);
  // `left` is set only when Run returns with no cancel requested, so false shows that the receive
  // did not end by itself before the stop.
  EXPECT_FALSE(receiver.left.load());
  // Its cancel hook ended the session: the connection is closed and the flags are clear.
  EXPECT_EQ(app_.chatPeer.socketHandle.load(), -1);
  EXPECT_EQ(app_.connected.load(), 0);
}

TEST_F(SessionHooksTest, MailThreadWaitingForAGreetingClosesItsConnection) {
  ASSERT_GT(OpenLoopbackListener(partner_, 5), 0);
  const int port = LocalPort(partner_.Handle());
  ScriptedRun<SendmailThread> mail(app_, [port](ScriptedRun<SendmailThread>& self) {
    return self.smtp.Connect("127.0.0.1", port) == vqSocketError::kNoError ? 0 : -1;
  });
  ASSERT_EQ(StartThreadRun(Objects(), mail, slot_), kThreadNoError);
  ASSERT_GE(partner_.Accept(), 0);  // the server accepts and never greets
  const TimedStop stop = StopWhenBlocked(Objects(), mail, slot_);
  EXPECT_EQ(stop.result.outcome, ThreadStopOutcome::kStopped);
  EXPECT_LT(stop.seconds, kPromptSeconds);
  // The connection belongs to the thread's smtp member, so that is the handle the cancel hook has
  // to close.
  EXPECT_EQ(mail.smtp.Handle(), -1);
  EXPECT_TRUE(PartnerSeesClose(partner_.AcceptedHandle()));
}

TEST_F(SessionHooksTest, FileServerClosesBothSocketsAndEndsTheTransferEvenWhileHosting) {
  for (bool cancelled : {true, false}) {
    // Drops the busy calls of the round before; otherwise the second round would count four
    // instead of two.
    windows_.Clear();
    ScriptedRun<SppftServerThread> server(
        app_, BusyFirst<SppftServerThread>(cancelled ? AcceptOnOwnHandle<SppftServerThread>
                                                     : ReturnAtOnce<SppftServerThread>));
    // A connection taken before (the accepted handle) and the listener waiting for the next.
    const int port = OpenLoopbackListener(server, 5);
    ASSERT_GT(port, 0);
    vqSocket peer;
    ASSERT_GE(peer.Open(kSocketKindTcp, port, "127.0.0.1"), 0);
    ASSERT_EQ(peer.Connect(), 0);
    // Taking the peer here gives the server a second open handle. No other peer connects, so the
    // accept in the cancelled round finds an empty queue and blocks.
    ASSERT_GE(server.Accept(), 0);
    app_.hosting = 1;
    app_.transferActive = 1;
    app_.transferState = 1;
    ASSERT_EQ(StartThreadRun(Objects(), server, slot_), kThreadNoError);
    if (cancelled) {
      const TimedStop stop = StopWhenBlocked(Objects(), server, slot_);
      EXPECT_EQ(stop.result.outcome, ThreadStopOutcome::kStopped);
      EXPECT_LT(stop.seconds, kPromptSeconds);
    } else {
      ASSERT_TRUE(WaitUntil([&] { return slot_->State() == kThreadExited; }));
      EXPECT_EQ(StopThreadRun(Objects(), server, slot_, 0).outcome, ThreadStopOutcome::kEnded);
    }
    EXPECT_EQ(server.Handle(), -1) << cancelled;
    EXPECT_EQ(server.AcceptedHandle(), -1) << cancelled;
    EXPECT_TRUE(PartnerSeesClose(peer.Handle())) << cancelled;
    // One call comes from BusyFirst and one from the hook: a third would mean the level was ended
    // twice, a single one that it was not ended.
    ASSERT_EQ(BusyCalls().size(), 2u) << cancelled;
    EXPECT_EQ(BusyCalls()[1].a, 0);  // the run's level ended ...
    EXPECT_EQ(BusyCalls()[1].b, 1);  // ... with the stream lock, as from a worker
    EXPECT_EQ(app_.transferActive.load(), 0);
    // Hosting is 1 and the state was 1, yet 0 is expected: the file server's hooks clear it
    // regardless, unlike those of the process thread in the next test.
    EXPECT_EQ(app_.transferState.load(), 0);
  }
}

// The four pairs of hosting and cancelled are run in turn. Handle, gauge and transferActive must
// end alike in each; only transferState depends on hosting.
TEST_F(SessionHooksTest, ProcessThreadKeepsTheSendingStateWhileHosting) {
  for (int hosting : {1, 0}) {
    for (bool cancelled : {true, false}) {
      windows_.Clear();
      // Releases the listener and the accepted end of the round before, since ConnectToPartner
      // opens partner_ anew each time.
      partner_.Close();
      ScriptedRun<SppftProcessThread> process(
          app_, BusyFirst<SppftProcessThread>(cancelled ? ReceiveOnOwnHandle<SppftProcessThread>
                                                        : ReturnAtOnce<SppftProcessThread>));
      ConnectToPartner(process);
      app_.hosting = hosting;
      app_.transferActive = 1;
      app_.transferState = 1;
      ASSERT_EQ(StartThreadRun(Objects(), process, slot_), kThreadNoError);
      if (cancelled) {
        const TimedStop stop = StopWhenBlocked(Objects(), process, slot_);
        EXPECT_EQ(stop.result.outcome, ThreadStopOutcome::kStopped);
        EXPECT_LT(stop.seconds, kPromptSeconds);
      } else {
        ASSERT_TRUE(WaitUntil([&] { return slot_->State() == kThreadExited; }));
        EXPECT_EQ(StopThreadRun(Objects(), process, slot_, 0).outcome,
                  ThreadStopOutcome::kEnded);
      }
      const std::string where = "hosting " + std::to_string(hosting) +
                                (cancelled ? ", cancelled" : ", finished");
      EXPECT_EQ(process.Handle(), -1) << where;
      EXPECT_TRUE(PartnerSeesClose(partner_.AcceptedHandle())) << where;
      ASSERT_EQ(BusyCalls().size(), 2u) << where;
      EXPECT_EQ(BusyCalls()[1].a, 0) << where;
      EXPECT_EQ(BusyCalls()[1].b, 1) << where;
      EXPECT_EQ(app_.transferActive.load(), 0) << where;
      // The expected value is the hosting flag itself: with hosting 1 the state set to 1 above
      // stays 1, with hosting 0 it drops to 0, whether the run was cancelled or finished.
      EXPECT_EQ(app_.transferState.load(), hosting) << where;
    }
  }
}

TEST_F(SessionHooksTest, HooksWithoutWindowsStillEndTheTransfer) {
  // Detaches the recorder that SetUp linked, so the finish hook meets a null windows pointer and
  // must still clear transferActive.
  app_.windows = nullptr;
  ScriptedRun<SppftProcessThread> process(app_, ReturnAtOnce<SppftProcessThread>);
  app_.transferActive = 1;
  ASSERT_EQ(StartThreadRun(Objects(), process, slot_), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return slot_->State() == kThreadExited; }));
  EXPECT_EQ(app_.transferActive.load(), 0);
  EXPECT_TRUE(BusyCalls().empty());
  StopThreadRun(Objects(), process, slot_, 0);
}

}  // namespace
