#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "app/report.h"
#include "app/startup_notices.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/main_status_bar.h"
#include "tests/common/gui_test.h"
#include "tests/common/screen_grab.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/status_window.h"

namespace {

using StatusOutputTest = GuiTest;

wxArrayString StatusLines(MainFrame* frame) {
  return wxStringTokenize(frame->StatusWindowText()->GetValue(), "\n", wxTOKEN_RET_EMPTY_ALL);
}

const char kStatusOutputPortNotice[] =
    "Cannot use QuorinPortNumber=70000: valid values range from 1025 to 65534";

// What start-up could not use as stored (kept before any window existed) appears in the status
// window once the frame is open, once.

TEST_F(StatusOutputTest, StartUpNoticesAppearOnceTheWindowsExist) {
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) {
    AddStartupNotice(app, kStatusOutputPortNotice, "59152 is used instead");
  });
  AppGlobals& app = frame->App();
  EXPECT_TRUE(app.startupNotices.empty());
  ASSERT_TRUE(PumpUntil([frame] {
    return frame->StatusWindowText()->GetValue().Contains("59152 is used instead");
  }));
  ShowStartupNotices(app);  // nothing is shown twice
  PumpFor(50);
  size_t shown = 0;
  for (const wxString& line : StatusLines(frame)) {
    if (line.Contains(wxString(": ") + kStatusOutputPortNotice)) {
      ++shown;
    }
  }
  EXPECT_EQ(shown, 1u);
}

TEST_F(StatusOutputTest, ReportsFromManyThreadsArriveWholeOnceAndInOrder) {
  constexpr int kWorkers = 4;
  constexpr int kLinesEach = 1000;
  constexpr int kGui = kWorkers;  // the GUI thread's writer number
  constexpr int kGuiLines = 200;
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  PumpFor(20);
  // Every report starts with its "\n": an empty text becomes one empty line first.
  const bool emptyBefore = frame->StatusWindowText()->GetValue().empty();
  const size_t linesBefore = emptyBefore ? 1 : StatusLines(frame).size();

  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&app, w] {
      for (int i = 0; i < kLinesEach; ++i) {
        Report(app, 1, ("writer " + std::to_string(w) + " line " + std::to_string(i)).c_str());
      }
    });
  }
  for (int i = 0; i < kGuiLines; ++i) {
    Report(app, 0, ("writer " + std::to_string(kGui) + " line " + std::to_string(i)).c_str());
  }
  for (std::thread& worker : workers) worker.join();

  // A worker's line handed over before the GUI thread's stays before it.
  std::thread([&app] { Report(app, 1, "queued first"); }).join();
  Report(app, 0, "said after");

  const size_t expected = linesBefore + kWorkers * kLinesEach + kGuiLines + 2;
  ASSERT_TRUE(PumpUntil([&] { return StatusLines(frame).size() >= expected; }));
  PumpFor(50);
  const wxArrayString lines = StatusLines(frame);
  ASSERT_EQ(lines.size(), expected);
  if (emptyBefore) {
    EXPECT_EQ(lines[0], "");
  }

  std::vector<int> next(kWorkers + 1, 0);
  int queuedAt = -1;
  int saidAt = -1;
  for (size_t n = linesBefore; n < lines.size(); ++n) {
    const std::string line = lines[n].ToStdString();
    if (line.size() >= 12 && line.compare(line.size() - 12, 12, "queued first") == 0) {
      queuedAt = static_cast<int>(n);
      continue;
    }
    if (line.size() >= 10 && line.compare(line.size() - 10, 10, "said after") == 0) {
      saidAt = static_cast<int>(n);
      continue;
    }
    const size_t at = line.find("writer ");
    ASSERT_NE(at, std::string::npos) << line;
    ASSERT_EQ(line.find("writer ", at + 1), std::string::npos) << "two lines in one: " << line;
    int writer = -1;
    int index = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + at, "writer %d line %d", &writer, &index), 2) << line;
    ASSERT_EQ(line.substr(at),
              "writer " + std::to_string(writer) + " line " + std::to_string(index));
    ASSERT_EQ(index, next[writer]) << "writer " << writer << " out of order";
    ++next[writer];
  }
  for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(next[w], kLinesEach);
  EXPECT_EQ(next[kGui], kGuiLines);
  EXPECT_GE(queuedAt, 0);
  EXPECT_EQ(saidAt, queuedAt + 1);
}

TEST_F(StatusOutputTest, KeystrokeEchoContinuesItsLine) {
  MainFrame* frame = OpenScratchFrame();
  std::thread([frame] {
    EXPECT_EQ(frame->AppendStatusWindowLine(" ", 1, 1), 1);
    EXPECT_EQ(frame->AppendStatusWindowLine("a", 1, 0), 1);
    EXPECT_EQ(frame->AppendStatusWindowLine("b", 1, 0), 1);
  }).join();
  ASSERT_TRUE(PumpUntil([&] { return StatusLines(frame).back() == " ab"; }));
  // The GUI forms take the same way.
  EXPECT_EQ(frame->AppendStatusWindowLine(wxString("c"), 0, 0), 1);
  EXPECT_EQ(frame->AppendStatusWindowLineCStr(vqString("next"), 0, 1), 1);
  const wxArrayString lines = StatusLines(frame);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], " abc");
  EXPECT_EQ(lines.back(), "next");
}

TEST_F(StatusOutputTest, StatusWindowHidesOnCloseKeepsLinesAndGoesOnAForcedClose) {
  MainFrame* frame = OpenScratchFrame();
  StatusWindow* window = frame->GetStatusWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->IsShown());
  EXPECT_EQ(window->GetTitle(), "Quorin Status Window");
  EXPECT_EQ(window->GetId(), kStatusWindowId);
  EXPECT_EQ(window->GetParent(), nullptr);
  EXPECT_FALSE(frame->StatusWindowText()->IsEditable());
  EXPECT_EQ(frame->StatusWindowText(), window->Text());

  window->Show();
  PumpFor(50);
  window->Close(false);  // a close that may be refused only hides
  EXPECT_FALSE(window->IsShown());
  ASSERT_EQ(frame->GetStatusWindow(), window);

  std::thread([frame] { frame->AppendStatusWindowLine("while hidden", 1, 1); }).join();
  PumpUntil([&] { return StatusLines(frame).back() == "while hidden"; });
  window->Show();
  PumpFor(50);
  EXPECT_EQ(StatusLines(frame).back(), "while hidden");
  frame->AppendStatusWindowLine("shown now", 0, 1);
  EXPECT_EQ(StatusLines(frame).back(), "shown now");
  window->SetSize(wxSize(500, 350));
  PumpFor(100);
  SaveScreenshot(window, "status_window");

  wxWeakRef<wxWindow> alive(window);
  window->Close(true);
  ASSERT_TRUE(PumpUntil([&] { return !alive; }));
  EXPECT_EQ(frame->GetStatusWindow(), nullptr);
  EXPECT_EQ(frame->StatusWindowText(), nullptr);
  // Lines still come without a window to show them.
  EXPECT_EQ(frame->AppendStatusWindowLine("nowhere", 0, 1), 1);
}

TEST_F(StatusOutputTest, StatusBarFieldsGaugeLightAndTextFromWorkers) {
  MainFrame* frame = OpenScratchFrame();
  frame->Show();
  PumpFor(200);
  MainStatusBar* bar = frame->GetMainStatusBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(frame->GetStatusBar(), bar);
  ASSERT_EQ(bar->GetFieldsCount(), 4);
  const int widths[] = {-1, 150, 32, 100};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar->GetStatusWidth(i), widths[i]) << i;
  EXPECT_EQ(bar->GetStatusText(0), "Quorin");
  EXPECT_FALSE(bar->GetStatusText(3).empty());  // the clock shows from the start

  auto centre = [bar] {
    wxImage image = static_cast<wxStaticBitmapBase*>(bar->Light())->GetBitmap().ConvertToImage();
    return wxColour(image.GetRed(5, 4), image.GetGreen(5, 4), image.GetBlue(5, 4));
  };
  EXPECT_EQ(centre(), *wxGREEN);
  std::thread([frame] {
    EXPECT_EQ(frame->WriteStatusBar("bob is typing a message", 1), 1);
    EXPECT_EQ(frame->SetConnectionIndicator(0, 1), 1);
    EXPECT_EQ(frame->SetBusyIndicator(1, 1), 1);
    EXPECT_EQ(frame->SetBusyIndicator(1, 1), 1);
    EXPECT_EQ(frame->SetBusyIndicator(0, 1), 1);
  }).join();
  ASSERT_TRUE(PumpUntil([&] { return bar->Rules().Count() == 1; }));
  EXPECT_EQ(bar->GetStatusText(0), "bob is typing a message");
  EXPECT_EQ(centre(), *wxRED);

  // One level is still open: the gauge keeps stepping with the clock.
  const int start = bar->Gauge()->GetValue();
  ASSERT_TRUE(PumpUntil([&] { return bar->Gauge()->GetValue() != start; }));
  ASSERT_TRUE(PumpUntil([&] { return bar->Gauge()->GetValue() > 0; }));
  SaveScreenshot(frame, "main_frame_busy_red_light");

  // A resize keeps the gauge inside field 1 and the light centred in field 2.
  frame->SetSize(wxSize(820, 460));
  PumpFor(200);
  wxRect field;
  ASSERT_TRUE(bar->GetFieldRect(1, field));
  const wxRect gauge = bar->Gauge()->GetRect();
  EXPECT_EQ(gauge.x, field.x + 2);
  EXPECT_EQ(gauge.width, field.width - 4);
  ASSERT_TRUE(bar->GetFieldRect(2, field));
  const wxRect light = bar->Light()->GetRect();
  EXPECT_LE(std::abs((light.x + light.width / 2) - (field.x + field.width / 2)), 1);
  EXPECT_LE(std::abs((light.y + light.height / 2) - (field.y + field.height / 2)), 1);


  std::thread([frame] { EXPECT_EQ(frame->SetConnectionIndicator(1, 1), 1); }).join();
  ASSERT_TRUE(PumpUntil([&] { return centre() == *wxGREEN; }));
  EXPECT_EQ(frame->SetBusyIndicator(0, 0), 1);
  EXPECT_EQ(bar->Gauge()->GetValue(), 0);
  EXPECT_FALSE(bar->Rules().Busy());
  EXPECT_EQ(frame->WriteStatusBarCStr(vqString(""), 0), 1);
  EXPECT_EQ(bar->GetStatusText(0), "");
}

// The mean colour of columns [from, to) of row `y` of `image`.
wxColour RowColour(const wxImage& image, int y, int from, int to) {
  long sum[3] = {0, 0, 0};
  for (int x = from; x < to; ++x) {
    sum[0] += image.GetRed(x, y);
    sum[1] += image.GetGreen(x, y);
    sum[2] += image.GetBlue(x, y);
  }
  const long count = to > from ? to - from : 1;
  return wxColour(static_cast<unsigned char>(sum[0] / count),
                  static_cast<unsigned char>(sum[1] / count),
                  static_cast<unsigned char>(sum[2] / count));
}

bool LooksAlike(const wxColour& a, const wxColour& b) {
  return std::abs(a.Red() - b.Red()) + std::abs(a.Green() - b.Green()) +
             std::abs(a.Blue() - b.Blue()) <
         40;
}

// Whether, in some row, columns [aFrom, aTo) of `a` look unlike columns [bFrom, bTo) of `b`
// (images of one size). A gauge may draw itself as a band of a few rows only.
bool SomeRowDiffers(const wxImage& a, int aFrom, int aTo, const wxImage& b, int bFrom, int bTo) {
  for (int y = 0; y < a.GetHeight(); ++y) {
    if (!LooksAlike(RowColour(a, y, aFrom, aTo), RowColour(b, y, bFrom, bTo))) return true;
  }
  return false;
}

// Idle, the busy gauge looks empty (its track alone, alike from end to end, and no full bar);
// busy, its steps show: the part up to the position is drawn as the bar, the rest is the track.
TEST_F(StatusOutputTest, TheIdleGaugeLooksEmptyAndABusyOneShowsItsSteps) {
  MainFrame* frame = OpenScratchFrame();
  frame->Raise();
  PumpFor(300);
  MainStatusBar* bar = frame->GetMainStatusBar();
  wxGauge* gauge = bar->Gauge();
  auto grab = [gauge] { return GrabSettledScreen(gauge, [] { PumpFor(100); }, 20); };
  const wxImage idle = grab();
  ASSERT_TRUE(idle.IsOk());
  const int width = idle.GetWidth();
  // The ends may be rounded: a twentieth of the width is left out on each side.
  const int leftFrom = width / 20, leftTo = width / 4;
  const int rightFrom = 3 * width / 4, rightTo = width - width / 20;
  EXPECT_FALSE(SomeRowDiffers(idle, leftFrom, leftTo, idle, rightFrom, rightTo))
      << "an idle gauge is its track alone";
  for (int y = 0; y < idle.GetHeight(); ++y) {
    EXPECT_FALSE(LooksAlike(RowColour(idle, y, leftFrom, rightTo), *wxBLUE))
        << "row " << y << " of the idle gauge is a full blue bar";
  }

  bar->BeginBusy();
  while (bar->Rules().Position() != BusyRules::kLastPosition / 2 + 1) bar->StepBusy();
  // The display server may draw the new position a while later.
  wxImage busy = idle;
  PumpUntil([&] {
    busy = grab();
    return busy.GetSize() == idle.GetSize() &&
           SomeRowDiffers(busy, leftFrom, leftTo, idle, leftFrom, leftTo);
  }, 5000);
  const int position = bar->Rules().Position();
  SaveScreenshot(bar, "status_bar_busy_gauge");
  bar->EndBusy();
  ASSERT_EQ(busy.GetSize(), idle.GetSize());
  EXPECT_TRUE(SomeRowDiffers(busy, leftFrom, leftTo, idle, leftFrom, leftTo))
      << "the steps done show as the bar";
  // The clock steps the gauge once a second: the right end is still the track until the last
  // steps.
  if (position < BusyRules::kLastPosition * 3 / 4) {
    EXPECT_FALSE(SomeRowDiffers(busy, rightFrom, rightTo, idle, rightFrom, rightTo))
        << "the steps to come show as the track";
  }
}

TEST_F(StatusOutputTest, AClickOnTheLightShowsTheStatusWindow) {
  MainFrame* frame = OpenScratchFrame();
  frame->Show();
  frame->Raise();
  PumpFor(300);
  StatusWindow* window = frame->GetStatusWindow();
  ASSERT_FALSE(window->IsShown());
  wxWindow* light = frame->GetMainStatusBar()->Light();
  const wxRect rect = light->GetScreenRect();
  wxUIActionSimulator mouse;
  mouse.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
  PumpFor(100);
  mouse.MouseClick();
  EXPECT_TRUE(PumpUntil([&] { return window->IsShown(); }, 5000));
}

TEST_F(StatusOutputTest, AfterTheCloseEveryOutputReturnsZeroAndNothingRuns) {
  MainFrame* frame = OpenScratchFrame();
  wxWeakRef<wxWindow> alive(frame);
  // The close releases the state at once; the frame itself goes at the next idle time.
  frame->Close(true);
  ASSERT_TRUE(alive);
  std::thread([frame] {
    EXPECT_EQ(frame->AppendStatusWindowLine("late", 1, 1), 0);
    EXPECT_EQ(frame->WriteStatusBar("late", 1), 0);
    EXPECT_EQ(frame->SetBusyIndicator(1, 1), 0);
    EXPECT_EQ(frame->SetConnectionIndicator(0, 1), 0);
  }).join();
  EXPECT_EQ(frame->AppendStatusWindowLine("late", 0, 1), 0);
  EXPECT_EQ(frame->GetStatusWindow(), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !alive; }));
}

}  // namespace
