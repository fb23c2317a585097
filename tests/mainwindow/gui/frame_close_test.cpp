/*
 * Ends a real main frame while thread runs are still going and checks what is left behind. Each
 * test starts its runs with StartThreadRun, pumps events until they report having entered, then
 * ends the frame, once through the exit command and once by deleting it directly. Both expect the
 * runs ended, gMainFrame null and the dispatcher shut down.
 */
#include <gtest/gtest.h>
#include <wx/weakref.h>

#include <thread>

#include "app/app_globals.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/gui_test.h"
#include "tests/mainwindow/gui/state_reader.h"
#include "windows_common/gui_dispatcher.h"

namespace {

using FrameCloseTest = GuiTest;

TEST_F(FrameCloseTest, ExitStopsEveryRunBeforeTheStateGoesAndClearsBothGlobals) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  gAppGlobals = &app;
  EXPECT_EQ(gMainFrame, frame);
  EXPECT_EQ(app.Windows(), static_cast<WindowServices*>(frame));

  // Runs in services' slots (the mail thread's, the chat server's) and one that only the session
  // objects end (a connect under way).
  StateReader mail;
  StateReader server;
  StateReader connect;
  ASSERT_EQ(StartThreadRun(*app.sessions, mail, app.sessions->sendmailThreadRecord),
            kThreadNoError);
  ASSERT_EQ(StartThreadRun(*app.sessions, server, app.sessions->serverThreadRecord),
            kThreadNoError);
  ASSERT_EQ(StartThreadRun(*app.sessions, connect, app.sessions->clientThreadRecord),
            kThreadNoError);
  ASSERT_TRUE(PumpUntil([&] { return mail.entered && server.entered && connect.entered; }));

  // A line a worker posted just before the close never reaches the destroyed pane.
  std::thread worker([&app] { app.conversation << StreamClear << "late\n" << StreamFlush; });
  // Joined before the exit command, with no pumping in between, so the post is made before the
  // close starts.
  worker.join();

  // The weak reference becomes null when the window is destroyed, so the wait below never touches
  // a freed frame. Neither frame nor app may be used after it.
  wxWeakRef<wxWindow> alive(frame);
  EXPECT_TRUE(SendCommand(frame, ID_EXIT));
  ASSERT_TRUE(PumpUntil([&] { return !alive; }));
  EXPECT_EQ(gMainFrame, nullptr);
  EXPECT_EQ(gAppGlobals, nullptr);
  for (const StateReader* run : {&mail, &server, &connect}) {
    EXPECT_TRUE(run->ended);
    EXPECT_TRUE(run->stateAliveAtEnd);
  }

  // After the close the windows take nothing more.
  ASSERT_TRUE(FrameDispatcher()->IsShutDown());
  int ran = 0;
  // A refused post returns 0. Pumping afterwards shows that the lambda was not queued all the
  // same.
  std::thread late([&] { EXPECT_EQ(FrameDispatcher()->Post([&ran] { ++ran; }), 0); });
  late.join();
  PumpFor(50);
  EXPECT_EQ(ran, 0);
}

TEST_F(FrameCloseTest, DeletingTheFrameWithoutItsCloseStillStopsTheRuns) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  StateReader mail;
  ASSERT_EQ(StartThreadRun(*app.sessions, mail, app.sessions->sendmailThreadRecord),
            kThreadNoError);
  ASSERT_TRUE(PumpUntil([&] { return mail.entered.load(); }));
  // No events are pumped after this, so the run must have ended by the time the delete returns.
  delete frame;
  EXPECT_TRUE(mail.ended);
  EXPECT_EQ(gMainFrame, nullptr);
  EXPECT_TRUE(FrameDispatcher()->IsShutDown());
}

}  // namespace
