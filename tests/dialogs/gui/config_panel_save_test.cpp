// The preferences panel while an Accept waits for another instance that holds the configuration
// file: what may happen meanwhile (the frame's close, the panel's close box, a second Accept, a
// partner's line) and what one Accept leaves behind.
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "dialogs/config_panel_ids.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "support/platform/file_lock.h"
#include "tests/common/wait_until.h"
#include "tests/dialogs/gui/config_panel_fixture.h"
#include "windows_common/gui_dispatcher.h"

namespace {

// The box that tells which settings are in use but were not saved.
std::string NotSavedBox(const std::string& path, const std::string& keys) {
  return "Cannot write to the " + path + " file!\nThese settings are in use but were not saved: " +
         keys + "\n";
}

// Answers every dialog the program opens with Yes (an OK box takes any answer) and keeps the
// message of each, in order.
class AnswerYes : public wxModalDialogHook {
 public:
  explicit AnswerYes(std::function<void()> onEach = nullptr) : onEach_(std::move(onEach)) {
    Register();
  }
  ~AnswerYes() override { Unregister(); }
  const std::vector<std::string>& Messages() const { return messages_; }

 protected:
  int Enter(wxDialog* dialog) override {
    auto* box = wxDynamicCast(dialog, wxMessageDialog);
    messages_.emplace_back(box != nullptr ? box->GetMessage().utf8_str().data() : "(a dialog)");
    if (onEach_) onEach_();
    return wxID_YES;
  }
  void Exit(wxDialog*) override {}

 private:
  std::function<void()> onEach_;
  std::vector<std::string> messages_;
};

// Counts the exclusive locks taken on files named quorin.ini while it lives: every rewrite of the
// configuration file takes one. The calls go on to flock.
class CountConfigLocks {
 public:
  CountConfigLocks() : previous_(SetFileLockCall(&Call)) { count_ = 0; }
  ~CountConfigLocks() { SetFileLockCall(previous_); }
  CountConfigLocks(const CountConfigLocks&) = delete;
  CountConfigLocks& operator=(const CountConfigLocks&) = delete;
  static int Count() { return count_.load(); }

 private:
  static int Call(int fd, int operation) {
    const int result = flock(fd, operation);
    if (result == 0 && (operation & LOCK_EX) != 0 && NamesConfigFile(fd)) ++count_;
    return result;
  }
  static bool NamesConfigFile(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) return false;
    const std::string path(target, static_cast<size_t>(length));
    const std::string name = "/quorin.ini";
    return path.size() > name.size() &&
           path.compare(path.size() - name.size(), name.size(), name) == 0;
  }
  static inline std::atomic<int> count_{0};
  FileLockCall previous_;
};

// Runs `step` once, `delayMs` after it is made, from the event loop (a timer: the loop turns it
// wherever it is turning).
class Later {
 public:
  Later(int delayMs, std::function<void()> step) : step_(std::move(step)) {
    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
      ran_ = true;
      step_();
    });
    timer_.StartOnce(delayMs);
  }
  bool Ran() const { return ran_; }

 private:
  std::function<void()> step_;
  wxTimer timer_;
  bool ran_ = false;
};

constexpr int kAskAfterMs = 300;  // from the Accept to what comes during the wait

class ConfigPanelSaveTest : public ConfigPanelTest {
 protected:
  // The panel shown with `page` in front, an Accept's rewrite waiting at most `waitMs`, and the
  // configuration file made empty and then held by another instance (otherInstance).
  ConfigPanel* OpenWhileHeld(int waitMs, int page = 0) {
    ConfigPanel* panel =
        OpenPanel([waitMs](AppGlobals& app) { app.waits.configLockWaitMs = waitMs; });
    if (panel == nullptr) return nullptr;
    ShowLoaded(panel, page);
    WriteWhole(IniPath(), "");
    EXPECT_EQ(otherInstance.Lock(IniPath().c_str(), FileLockMode::kExclusive, true, 0),
              FileLockResult::kLocked);
    return panel;
  }

  FileLock otherInstance;
};

// Another instance holds the configuration file for longer than the wait: one Accept of eight
// changed settings waits once for it (not once per setting), the window keeps turning meanwhile,
// and one box tells which settings are in use but were not written.
TEST_F(ConfigPanelSaveTest, AnAcceptWaitsOnceForAHeldFileAndTellsWhatWasNotWritten) {
  constexpr int kWaitMs = 800;
  ConfigPanel* panel = OpenWhileHeld(kWaitMs, 1);
  ASSERT_NE(panel, nullptr);
  const std::string path = IniPath();
  const std::string before = Ini();

  panel->ScreenNameField()->ChangeValue("alice");
  panel->PortField()->ChangeValue("2000");
  panel->IpAddressField()->ChangeValue("192.0.2.7");
  panel->ReturnAddressField()->ChangeValue("alice@example.test");
  panel->AudioCheck()->SetValue(!panel->AudioCheck()->GetValue());
  panel->UploadsCheck()->SetValue(!panel->UploadsCheck()->GetValue());
  panel->AutoLaunchCheck()->SetValue(!panel->AutoLaunchCheck()->GetValue());
  panel->EchoKeysCheck()->SetValue(!panel->EchoKeysCheck()->GetValue());
  const std::string box = NotSavedBox(
      path,
      "ScreenName, user_ip_address, ReturnEmailAddress, EnableAudio, AllowUploads, AutoLaunch, "
      "allow_viewable_key_buffer, QuorinPortNumber");
  const auto start = std::chrono::steady_clock::now();
  const int64_t gapMs = LongestEventLoopGapMs([&] {
    wxTEST_DIALOG(
        {
          Press(panel, kConfigAcceptId);
          EXPECT_TRUE(PumpUntil([panel] { return !panel->IsShown(); }, 30000));
        },
        ExpectMessageBox(box));
  });
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  EXPECT_LT(gapMs, 250);
  EXPECT_GE(tookMs, kWaitMs - 10);
  EXPECT_LT(tookMs, 3 * kWaitMs) << "waited more than once";
  EXPECT_EQ(Ini(), before);
  // In use now, as the box says.
  EXPECT_EQ(App().chatPort.load(), 2000);
  EXPECT_EQ(std::string(App().CopyShared(App().screenName).c_str()), "alice");

  // With the file free again the next Accept writes them all: those not saved, and a new one.
  otherInstance.Unlock();
  ShowLoaded(panel, 1);
  EXPECT_EQ(panel->IsModified(), 1);
  panel->PortField()->ChangeValue("2001");
  Press(panel, kConfigAcceptId);
  EXPECT_TRUE(PumpUntil([panel] { return !panel->IsShown(); }, 30000));
  for (const char* line : {"ScreenName=alice\n", "user_ip_address=192.0.2.7\n",
                           "ReturnEmailAddress=alice@example.test\n", "QuorinPortNumber=2001\n"}) {
    EXPECT_NE(Ini().find(line), std::string::npos) << line;
  }
  ShowLoaded(panel, 1);
  EXPECT_EQ(panel->IsModified(), 0);
}

// While the rewrite waits for the other instance the panel says it is saving and takes no input;
// once the file is free the settings are written and the panel hides.
TEST_F(ConfigPanelSaveTest, WhileItSavesThePanelSaysSoAndTakesNoInput) {
  ConfigPanel* panel = OpenWhileHeld(60000);
  ASSERT_NE(panel, nullptr);
  panel->ScreenNameField()->ChangeValue("alice");
  AnswerYes boxes;
  Press(panel, kConfigAcceptId);
  EXPECT_TRUE(panel->IsCommitting());
  EXPECT_TRUE(panel->SavingLabel()->IsShown());
  for (wxWindow* control : {static_cast<wxWindow*>(panel->Notebook()),
                            static_cast<wxWindow*>(panel->AcceptButton())}) {
    EXPECT_FALSE(control->IsEnabled()) << control->GetLabel();
  }
  SaveScreenshot(panel, "config_panel_saving");
  Press(panel, kConfigCancelId);  // would load the settings in use into the fields
  EXPECT_EQ(panel->ScreenNameField()->GetValue(), "alice");

  otherInstance.Unlock();
  EXPECT_TRUE(PumpUntil([panel] { return !panel->IsCommitting(); }, 30000));
  EXPECT_FALSE(panel->IsShown());
  EXPECT_FALSE(panel->SavingLabel()->IsShown());
  EXPECT_TRUE(panel->AcceptButton()->IsEnabled());
  EXPECT_NE(Ini().find("ScreenName=alice\n"), std::string::npos);
  EXPECT_TRUE(boxes.Messages().empty());
}

// The program's close comes while an Accept waits: the state the commit still needs stays until
// the commit has ended and told what it could not save; then the frame closes.
TEST_F(ConfigPanelSaveTest, TheFrameClosedDuringTheWaitClosesOnceTheCommitHasEnded) {
  constexpr int kWaitMs = 3000;
  ConfigPanel* panel = OpenWhileHeld(kWaitMs);
  ASSERT_NE(panel, nullptr);
  panel->ScreenNameField()->ChangeValue("alice");

  wxWeakRef<wxWindow> frameAlive(frame_);
  bool frameAtTheBox = false;
  AnswerYes boxes([&] { frameAtTheBox = frameAlive && gAppGlobals != nullptr; });
  bool closedBeforeTheBox = false;
  Later close(kAskAfterMs, [&] {
    closedBeforeTheBox = boxes.Messages().empty();
    frame_->Close(true);
  });
  Press(panel, kConfigAcceptId);
  ASSERT_TRUE(PumpUntil([&] { return !frameAlive; }, 30000));
  EXPECT_TRUE(close.Ran());
  EXPECT_TRUE(closedBeforeTheBox);
  EXPECT_EQ(boxes.Messages(), std::vector<std::string>{NotSavedBox(IniPath(), "ScreenName")});
  EXPECT_TRUE(frameAtTheBox);
  EXPECT_EQ(gAppGlobals, nullptr);
}

// The panel's close box and a second Accept during the wait: neither starts a second commit.
// The mail server typed with its port is kept as the host, so the panel still differs from the
// settings in use while the first commit waits. Whether the other instance lets go during the
// wait or holds the file throughout, the one Accept makes at most one rewrite and one box.
TEST_F(ConfigPanelSaveTest, NeitherTheCloseBoxNorASecondAcceptDuringTheWaitCommitsAgain) {
  constexpr int kWaitMs = 3000;
  struct DuringTheWait {
    const char* name;
    std::function<void(ConfigPanel*)> ask;
  };
  const DuringTheWait asks[] = {
      {"the close box", [](ConfigPanel* panel) { panel->Close(); }},
      {"a second Accept", [](ConfigPanel* panel) { Press(panel, kConfigAcceptId); }},
  };
  for (const DuringTheWait& during : asks) {
    for (const bool letGo : {true, false}) {
      SCOPED_TRACE(std::string(during.name) + (letGo ? ", the file let go" : ", the file held"));
      ConfigPanel* panel = OpenWhileHeld(kWaitMs, 2);
      ASSERT_NE(panel, nullptr);
      panel->MailServerField()->ChangeValue("mail.example.test:587");
      {
        CountConfigLocks rewrites;
        AnswerYes boxes;
        bool askedBeforeTheOutcome = false;
        Later ask(kAskAfterMs, [&] {
          askedBeforeTheOutcome = panel->IsShown() && boxes.Messages().empty();
          if (letGo) otherInstance.Unlock();
          during.ask(panel);
        });
        Press(panel, kConfigAcceptId);
        EXPECT_TRUE(PumpUntil([&] { return ask.Ran() && !panel->IsShown(); }, 30000));
        PumpFor(100);  // anything the wait left queued
        EXPECT_TRUE(askedBeforeTheOutcome);
        EXPECT_EQ(rewrites.Count(), letGo ? 1 : 0);
        const std::vector<std::string> expected =
            letGo ? std::vector<std::string>{}
                  : std::vector<std::string>{
                        NotSavedBox(IniPath(), "MailServerPortNumber, MailServer")};
        EXPECT_EQ(boxes.Messages(), expected);
      }
      EXPECT_EQ(std::string(App().CopyShared(App().mailServer).c_str()), "mail.example.test");
      EXPECT_EQ(App().mailPort.load(), 587);
      EXPECT_EQ(Ini().find("MailServer=mail.example.test") != std::string::npos, letGo) << Ini();
      otherInstance.Unlock();
      ASSERT_TRUE(CloseFrame(frame_));
    }
  }
}

// A commit whose profile folder cannot be made keeps the panel open with the entries; a close box
// pressed while it waited is honoured once it has ended.
TEST_F(ConfigPanelSaveTest, AFolderNotMadeKeepsThePanelOpenUnlessItsCloseBoxWasPressedMeanwhile) {
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "the close box pressed during the wait" : "nothing during the wait");
    ConfigPanel* panel = OpenWhileHeld(60000, 1);
    ASSERT_NE(panel, nullptr);
    WriteWhole(Scratch().File("plain"), "a file");
    panel->ScreenNameField()->ChangeValue("alice");
    panel->ProfileDirField()->ChangeValue(Scratch().File("plain/sub"));
    AnswerYes boxes;
    Later ask(kAskAfterMs, [&] {
      if (closeBox) panel->Close();
      otherInstance.Unlock();
    });
    Press(panel, kConfigAcceptId);
    EXPECT_TRUE(PumpUntil([&] { return ask.Ran() && !panel->IsCommitting(); }, 30000));
    EXPECT_EQ(panel->IsShown(), !closeBox);
    EXPECT_EQ(boxes.Messages(), std::vector<std::string>{"Cannot make new profile directory  "});
    EXPECT_NE(Ini().find("ScreenName=alice\n"), std::string::npos);  // applied before the folder
    ASSERT_TRUE(CloseFrame(frame_));
  }
}

// A partner's line posted while an Accept waits shows at once, not after the wait: the other
// instance lets go only once the line is on the screen, or after a bound shorter than the wait.
TEST_F(ConfigPanelSaveTest, APartnersLinePostedDuringTheWaitShowsDuringIt) {
  constexpr int kWaitMs = 10000;
  constexpr int kHoldMs = 5000;
  const std::string line = "bob: a line that arrives during the wait\n";
  ConfigPanel* panel =
      OpenPanel([](AppGlobals& app) { app.waits.configLockWaitMs = kWaitMs; });
  ASSERT_NE(panel, nullptr);
  ShowLoaded(panel);
  panel->ScreenNameField()->ChangeValue("alice");

  AppGlobals& app = App();
  std::shared_ptr<GuiDispatcher> dispatcher = FrameDispatcher();
  ConversationTextCtrl* pane = frame_->ConversationPane();
  std::atomic<int> held{-1};
  std::atomic<bool> accepting{false};
  std::atomic<bool> shown{false};
  std::atomic<bool> shownWhileHeld{false};
  std::atomic<bool> finished{false};
  const std::string path = IniPath();
  // The other instance, and a partner's receive thread posting a line during the wait.
  std::thread otherInstanceAndPartner([&] {
    FileLock lock;
    held = lock.Lock(path.c_str(), FileLockMode::kExclusive, true, 0) ==
                   FileLockResult::kLocked
               ? 1
               : 0;
    WaitUntil([&] { return accepting.load(); }, 30000);
    app.Windows()->AppendConversation(line.c_str(), Rgb{0, 0, 255});
    dispatcher->Post([&] {
      shown = pane->HeldText().utf8_string().find(line) != std::string::npos;
    });
    shownWhileHeld = WaitUntil([&] { return shown.load(); }, kHoldMs);
    lock.Unlock();
    finished = true;
  });
  WaitUntil([&] { return held.load() >= 0; }, 30000);
  EXPECT_EQ(held.load(), 1);
  accepting = true;
  Press(panel, kConfigAcceptId);
  EXPECT_TRUE(PumpUntil([&] { return finished.load() && !panel->IsShown(); }, 30000));
  otherInstanceAndPartner.join();
  EXPECT_TRUE(shownWhileHeld);
  EXPECT_NE(Ini().find("ScreenName=alice\n"), std::string::npos);
}

}  // namespace
