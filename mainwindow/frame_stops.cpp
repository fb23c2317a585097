// The main frame's stops of the worker services: the questions are the frame's boxes, the stops
// themselves ServiceStops'.
#include <cassert>

#include "app/app_globals.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/question_box.h"
#include "mainwindow/service_stops.h"
#include "windows_common/gui_dispatcher.h"

namespace {

// The stops as the calling thread may run them: only the GUI thread puts questions; elsewhere a
// stop runs on the calling thread without one (an ask there is a caller's mistake, and counts as
// 0).
ServiceStops StopsFor(MainFrame& frame, [[maybe_unused]] int ask) {
  const bool guiThread = frame.Dispatcher().OnGuiThread();
  assert(!ask || guiThread);
  return ServiceStops(frame.App(), guiThread ? QuestionBox(&frame) : YesNoQuestion());
}

}  // namespace

int MainFrame::StopFileTransfer(int force, int ask, int reportFlag) {
  if (closing_.load()) return 0;
  return StopsFor(*this, ask).StopFileTransfer(force, ask, reportFlag);
}

int MainFrame::StopSppcServer(int force, int ask) {
  if (closing_.load()) return 0;
  return StopsFor(*this, ask).StopSppcServer(force, ask);
}

int MainFrame::StopSppcTk(int force, int ask) {
  if (closing_.load()) return 0;
  return StopsFor(*this, ask).StopSppcTk(force, ask);
}

int MainFrame::StopSendmail(int force, int ask) {
  if (closing_.load()) return 0;
  return StopsFor(*this, ask).StopSendmail(force, ask);
}

int MainFrame::StopAllThreads(int force, int ask) {
  assert(dispatcher_->OnGuiThread());
  // The close stops everything too, while the state still exists.
  if (!app_) return 0;
  return StopsFor(*this, ask).StopAllThreads(force, ask);
}
