// The main frame's stops: questions in the frame's own boxes, answered through the toolkit's
// dialog hook, and the lines they leave in the status window.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <string>
#include <thread>

#include "app/app_globals.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/service_stops.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "tests/common/gui_test.h"
#include "tests/mainwindow/gui/state_reader.h"

namespace {

using FrameStopsTest = GuiTest;

// The status window's text less its stamps: each report is "\nMmm dd hh:mm:ss: text".
std::string StatusTexts(MainFrame* frame) {
  std::string texts;
  const std::string all = frame->StatusWindowText()->GetValue().utf8_string();
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(start, end - start);
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) texts += line.substr(colon + 2) + "\n";
    start = end + 1;
  }
  return texts;
}

TEST_F(FrameStopsTest, StopAllPutsEachQuestionInABoxAndKeepsWhatTheUserKept) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  StateReader server;
  StateReader receive;
  ASSERT_EQ(StartThreadRun(*app.sessions, server, app.sessions->serverThreadRecord),
            kThreadNoError);
  ASSERT_EQ(StartThreadRun(*app.sessions, receive, app.sessions->receiveThreadRecord),
            kThreadNoError);
  ASSERT_TRUE(PumpUntil([&] { return server.entered && receive.entered; }));
  app.hosting = 1;
  app.connected = 1;
  app.receiveThreadRunning = 1;

  int result = -1;
  wxTEST_DIALOG(result = frame->StopAllThreads(1, 1),
                ExpectMessageBox(ServiceStops::kHostingQuestion, "Program Message", wxID_YES),
                ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_NO));
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(server.ended);
  EXPECT_EQ(app.hosting.load(), 0);
  EXPECT_FALSE(receive.ended);
  EXPECT_TRUE(HasThreadRun(*app.sessions, app.sessions->receiveThreadRecord));
  EXPECT_EQ(app.connected.load(), 1);
  EXPECT_EQ(app.receiveThreadRunning.load(), 1);
  PumpFor(50);
  const std::string texts = StatusTexts(frame);
  EXPECT_NE(texts.find("Stopping SPPC server thread\nSPPC server thread stopped\n"
                       "Stopping SPPC TK thread\n"),
            std::string::npos)
      << texts;

  // Without force the first No ends it.
  wxTEST_DIALOG(result = frame->StopAllThreads(0, 1),
                ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_NO));
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(receive.ended);
  // The close asks again while the session is live and, whatever the answer, stops the run the
  // user kept before it goes with this test.
  bool closed = false;
  wxTEST_DIALOG(closed = CloseFrame(frame),
                ExpectMessageBox(ServiceStops::kSessionQuestion, "Program Message", wxID_NO));
  EXPECT_TRUE(closed);
  EXPECT_TRUE(receive.ended);
}

// A worker's stop runs on the worker, without a box.
TEST_F(FrameStopsTest, AStopFromAWorkerRunsThereWithoutAQuestion) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  StateReader server;
  ASSERT_EQ(StartThreadRun(*app.sessions, server, app.sessions->serverThreadRecord),
            kThreadNoError);
  ASSERT_TRUE(PumpUntil([&] { return server.entered.load(); }));
  int result = -1;
  std::thread worker([&] { result = frame->StopSppcServer(1, 0); });
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(server.ended);
  ASSERT_TRUE(PumpUntil([&] {
    return StatusTexts(frame).find("SPPC server thread stopped") != std::string::npos;
  }));
}

}  // namespace
