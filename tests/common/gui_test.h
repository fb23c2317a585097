// GuiTest: the fixture of the window tests. They run under a virtual X display, in a program
// whose main starts the toolkit (with ChatApp as the application, its OnInit not run) and keeps
// an event loop active while the tests run; nothing runs the loop on its own, so a test pumps
// the events it waits for.
#pragma once

#include <gtest/gtest.h>
#include <wx/event.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/common/scratch_folder.h"

class AppGlobals;
class GuiDispatcher;
class MainFrame;
class wxWindow;

// A scripted message box for wxTEST_DIALOG: checks the box's text and caption, then answers it.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
 public:
  explicit ExpectMessageBox(const wxString& message, const wxString& caption = "Program Message",
                            int answer = wxID_OK)
      : message_(message), caption_(caption), answer_(answer) {}

 protected:
  int OnInvoked(wxMessageDialog* box) const override;
  wxString GetDefaultDescription() const override { return "message box \"" + message_ + "\""; }

 private:
  wxString message_;
  wxString caption_;
  int answer_;
};

// EventLoopProbe: how long the GUI thread's event loop went without a turn. A short repeating
// timer notes when each of its calls comes; the longest time between two of them (from the start
// to the first, and from the last to now, included) is the longest the window could not answer.
// Time the thread spent ready but waiting for a processor (the system's scheduler statistics) is
// not counted: that is a loaded machine, not a window that holds its thread.
class EventLoopProbe : public wxTimer {
 public:
  // How often the timer asks to be called.
  static constexpr int kTickMs = 5;

  // Starts the timer; the first gap is counted from here.
  EventLoopProbe();
  ~EventLoopProbe() override;
  EventLoopProbe(const EventLoopProbe&) = delete;
  EventLoopProbe& operator=(const EventLoopProbe&) = delete;

  // The longest gap so far in milliseconds, the one still open included.
  int64_t LongestGapMs() const;

 protected:
  void Notify() override;

 private:
  // The gap from the last call to now, less the time the thread waited for a processor.
  int64_t GapSinceLastMs() const;

  int64_t lastMs_;
  int64_t lastWaitedMs_;
  int64_t longestMs_ = 0;
};

class GuiTest : public ::testing::Test {
 protected:
  // Handles the toolkit's events (window system events, queued events and calls, idle work such
  // as deleting destroyed windows) until `done` holds, at most `timeoutMs`. Returns whether it
  // held.
  static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
  // Handles the toolkit's events for about `ms` milliseconds.
  static void PumpFor(int ms);
  // Runs `step` (which pumps the events it waits for) under an EventLoopProbe and returns the
  // longest time in milliseconds that the event loop went without a turn meanwhile.
  static int64_t LongestEventLoopGapMs(const std::function<void()>& step);
  // Sends a command event (a menu command by default) with `id` to `window` the way the toolkit
  // delivers it. Returns whether a handler took it.
  static bool SendCommand(wxWindow* window, int id, wxEventType type = wxEVT_MENU);
  // Saves what `window` shows on the screen (null: the whole screen) as screenshots/NAME.png in the
  // build folder, copied from the screen; checks that the picture has the window's size and is
  // not all one colour. Returns the file's path.
  static std::string SaveScreenshot(wxWindow* window, const std::string& name);

  // Opens a main frame as the program does, over a fresh AppGlobals with its defaults whose folder
  // tree, configuration and credential files lie in the test's scratch folder; `adjust` may change
  // the state before the frame is built (gAppGlobals already points to the state then, and the
  // step may point it elsewhere). gAppGlobals points to the state, gMainFrame to the frame;
  // the frame owns the state. A frame left open is closed by TearDown, which answers No to the
  // questions the close puts while a chat line is in use.
  MainFrame* OpenScratchFrame(const std::function<void(AppGlobals&)>& adjust = nullptr);
  // Closes the frame as its close box does and waits until it is gone. Returns whether it went.
  bool CloseFrame(MainFrame* frame);
  // The dispatcher of the last frame opened; it outlives the frame.
  const std::shared_ptr<GuiDispatcher>& FrameDispatcher() const { return dispatcher_; }
  // Routes the program's message boxes through the last frame opened, as the program does.
  // TearDown routes them back before it closes the frame, also after a failed assertion.
  void RouteMessageBoxes();
  const ScratchFolder& Scratch() const { return scratch_; }

  void TearDown() override;

 private:
  ScratchFolder scratch_;
  std::shared_ptr<GuiDispatcher> dispatcher_;
  bool routed_ = false;
};
