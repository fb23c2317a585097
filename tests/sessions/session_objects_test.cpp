#include "sessions/control/session_objects.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/app_globals.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/recording_windows.h"
#include "tests/sessions/session_test_helper.h"

namespace {

TEST(SessionObjectsTest, EveryThreadWorksOnTheStateItWasMadeFor) {
  AppGlobals host;
  AppGlobals client;
  AttachSessionObjects(host);
  AttachSessionObjects(client);
  EXPECT_EQ(&host.sessions->serverThread.App(), &host);
  EXPECT_EQ(&host.sessions->uploadThread.App(), &host);
  EXPECT_EQ(&client.sessions->receiveThread.App(), &client);
  EXPECT_EQ(&client.sessions->sendmailThread.App(), &client);
  EXPECT_EQ(host.sessions->serverThreadRecord, nullptr);
  EXPECT_EQ(host.sessions->receiveThreadRecord, nullptr);
  EXPECT_EQ(host.sessions->serverThread.Handle(), -1);
  EXPECT_EQ(host.sessions->serverThread.timeoutSeconds, 7200);
}

// Destroying the program's state while a chat server waits in accept and a mail thread sleeps:
// the destructor stops both runs (their hooks still find the state they use) before anything goes.
TEST(SessionObjectsTest, DestroyingTheStateStopsRunsThatStillWait) {
  RecordingWindows windows;
  auto app = std::make_unique<AppGlobals>();
  app->SetDefaults();
  app->windows = &windows;
  AttachSessionObjects(*app);
  SessionObjects& objects = *app->sessions;

  // The test's thread objects outlive the state (they are made after it but kept past its end).
  ScriptedRun<SppcServerThread> server(*app, [](ScriptedRun<SppcServerThread>& self) {
    return self.Accept() >= 0 ? 0 : -1;
  });
  ScriptedRun<SendmailThread> mail(*app, [](ScriptedRun<SendmailThread>&) {
    return vqThread::Sleep(7200) == 0 ? 0 : -1;
  });
  ScriptedRun<SppftServerThread> fileServer(*app, [](ScriptedRun<SppftServerThread>& self) {
    self.Busy().Begin();
    return self.Accept() >= 0 ? 0 : -1;
  });
  ASSERT_GT(OpenLoopbackListener(server, 5), 0);
  ASSERT_GT(OpenLoopbackListener(fileServer, 5), 0);
  const int listener = server.Handle();
  ASSERT_EQ(StartThreadRun(objects, server, objects.serverThreadRecord), kThreadNoError);
  ASSERT_EQ(StartThreadRun(objects, mail, objects.sendmailThreadRecord), kThreadNoError);
  ASSERT_EQ(StartThreadRun(objects, fileServer, objects.transferServerThreadRecord),
            kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] {
    return server.entered.load() && mail.entered.load() && fileServer.entered.load();
  }));
  app->connected = 1;

  gAppGlobals = app.get();
  const auto start = std::chrono::steady_clock::now();
  app.reset();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, kPromptSeconds);
  EXPECT_EQ(gAppGlobals, nullptr);
  EXPECT_FALSE(server.left.load());
  EXPECT_FALSE(mail.left.load());
  EXPECT_EQ(server.Handle(), -1);
  EXPECT_FALSE(DescriptorIsOpen(listener));
  EXPECT_EQ(fileServer.Handle(), -1);
  // The file server's cancel hook ended its busy level while the windows were still there.
  const std::vector<RecordingWindows::Call> busy = windows.CallsOf(RecordingWindows::Kind::kBusy);
  ASSERT_EQ(busy.size(), 2u);
  EXPECT_EQ(busy[1].a, 0);
}

TEST(SessionObjectsTest, AttachingAgainStopsTheRunsOfTheObjectsItReplaces) {
  AppGlobals app;
  AttachSessionObjects(app);
  ScriptedRun<SendmailThread> mail(app, [](ScriptedRun<SendmailThread>&) {
    return vqThread::Sleep(7200) == 0 ? 0 : -1;
  });
  SessionObjects& first = *app.sessions;
  ASSERT_EQ(StartThreadRun(first, mail, first.sendmailThreadRecord), kThreadNoError);
  ASSERT_TRUE(WaitUntil([&] { return mail.entered.load(); }));
  AttachSessionObjects(app);
  EXPECT_FALSE(mail.left.load());
  EXPECT_EQ(app.sessions->sendmailThreadRecord, nullptr);
  // The thread object is free for a new run.
  ASSERT_EQ(StartThreadRun(*app.sessions, mail, app.sessions->sendmailThreadRecord),
            kThreadNoError);
  EXPECT_EQ(StopWhenBlocked(*app.sessions, mail, app.sessions->sendmailThreadRecord).result.outcome,
            ThreadStopOutcome::kStopped);
}

}  // namespace
