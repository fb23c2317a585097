#include "tests/common/gui_test.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/app_globals.h"
#include "app/credential_files.h"
#include "app/folders.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/start_main_frame.h"
#include "tests/common/screen_grab.h"
#include "windows_common/gui_dispatcher.h"
#include "windows_common/program_message_box.h"

namespace {

void PumpOnce() {
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
  wxTheApp->ProcessPendingEvents();
  wxTheApp->ProcessIdle();
}

constexpr int kScreenshotTries = 20;
constexpr int kScreenshotSettleMs = 100;

}  // namespace

bool GuiTest::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    PumpOnce();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void GuiTest::PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Milliseconds the calling thread has so far spent ready to run but waiting for a processor (the
// second field of its schedstat); 0 where the system does not keep the figure.
int64_t WaitedForProcessorMs() {
  std::ifstream stats("/proc/thread-self/schedstat");
  unsigned long long runningNs = 0;
  unsigned long long waitingNs = 0;
  if (!(stats >> runningNs >> waitingNs)) return 0;
  return static_cast<int64_t>(waitingNs / 1000000);
}

}  // namespace

EventLoopProbe::EventLoopProbe() : lastMs_(SteadyMs()), lastWaitedMs_(WaitedForProcessorMs()) {
  Start(kTickMs, wxTIMER_CONTINUOUS);
}

EventLoopProbe::~EventLoopProbe() { Stop(); }

int64_t EventLoopProbe::GapSinceLastMs() const {
  return (SteadyMs() - lastMs_) - (WaitedForProcessorMs() - lastWaitedMs_);
}

void EventLoopProbe::Notify() {
  longestMs_ = std::max(longestMs_, GapSinceLastMs());
  lastMs_ = SteadyMs();
  lastWaitedMs_ = WaitedForProcessorMs();
}

int64_t EventLoopProbe::LongestGapMs() const { return std::max(longestMs_, GapSinceLastMs()); }

int64_t GuiTest::LongestEventLoopGapMs(const std::function<void()>& step) {
  EventLoopProbe probe;
  step();
  return probe.LongestGapMs();
}

bool GuiTest::SendCommand(wxWindow* window, int id, wxEventType type) {
  wxCommandEvent event(type, id);
  event.SetEventObject(window);
  return window->ProcessWindowEvent(event);
}

std::string GuiTest::SaveScreenshot(wxWindow* window, const std::string& name) {
  if (window != nullptr) {
    window->Raise();
    window->Refresh();
    window->Update();
  }
  const wxImage image =
      GrabSettledScreen(window, [] { PumpFor(kScreenshotSettleMs); }, kScreenshotTries);
  const wxRect rect = ScreenRect(window);
  EXPECT_EQ(image.GetWidth(), rect.GetWidth()) << name;
  EXPECT_EQ(image.GetHeight(), rect.GetHeight()) << name;
  EXPECT_TRUE(image.IsOk() && HasTwoColours(image)) << name << ": the picture is one colour";

  const std::filesystem::path folder = std::filesystem::path(QUORIN_BUILD_DIR) / "screenshots";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".png")).string();
  EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG)) << path;
  return path;
}

int ExpectMessageBox::OnInvoked(wxMessageDialog* box) const {
  EXPECT_EQ(box->GetMessage(), message_);
  EXPECT_EQ(box->GetTitle(), caption_);
  return answer_;
}

MainFrame* GuiTest::OpenScratchFrame(const std::function<void(AppGlobals&)>& adjust) {
  auto app = std::make_unique<AppGlobals>();
  app->SetDefaults();
  // Every file the program writes goes below the scratch folder: the configuration and the
  // credential files (the defaults would put those in the working folder, which is the build's
  // test folder and shared by every test), the tree, the log and the lists.
  const vqString scratch(scratch_.Path().c_str());
  app->appDataFolder = scratch;
  app->userFolder = scratch;
  app->SetBaseFolder(scratch);
  app->iniPath = vqString(scratch_.File("quorin.ini").c_str());
  SetCredentialPaths(*app);
  CreateFolders(*app);
  app->BuildFilePaths();
  gAppGlobals = app.get();  // as start-up leaves it for the windows
  if (adjust) adjust(*app);
  dispatcher_ = std::make_shared<GuiDispatcher>();
  MainFrame* frame = OpenMainFrame(std::move(app), dispatcher_);
  PumpUntil([frame] { return frame->IsShownOnScreen(); });
  return frame;
}

bool GuiTest::CloseFrame(MainFrame* frame) {
  wxWeakRef<wxWindow> alive(frame);
  frame->Close(true);
  return PumpUntil([&alive] { return !alive; });
}

namespace {

// Answers No to every box the close puts while a test leaves a chat line in use (the close still
// stops every service).
class AnswerNo : public wxModalDialogHook {
 public:
  AnswerNo() { Register(); }
  ~AnswerNo() override { Unregister(); }

 protected:
  int Enter(wxDialog*) override { return wxID_NO; }
  void Exit(wxDialog*) override {}
};

}  // namespace

void GuiTest::RouteMessageBoxes() {
  InstallMessageBoxHandler(dispatcher_);
  routed_ = true;
}

void GuiTest::TearDown() {
  if (routed_) {
    RemoveMessageBoxHandler();
    routed_ = false;
  }
  if (gMainFrame != nullptr) {
    AnswerNo answers;
    EXPECT_TRUE(CloseFrame(gMainFrame));
  }
}
