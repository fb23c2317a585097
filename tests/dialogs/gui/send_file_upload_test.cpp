// The Send A File dialog's OK and Cancel against real runs: an upload to a partner hosting a
// chat line in this process, and the withdrawal of a request that waits for its answer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/textctrl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "chat_line_helper.h"
#include "dialogs/connect_panel.h"
#include "dialogs/send_file_dialog.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "sessions/control/session_objects.h"
#include "sessions/control/thread_runs.h"
#include "support/files/message_box.h"
#include "tests/common/file_bytes.h"
#include "tests/common/gui_test.h"
#include "tests/common/loopback_helper.h"
#include "tests/common/scratch_folder.h"

namespace {

constexpr char kHostAddress[] = "127.0.0.1";

std::mutex gUploadBoxLock;
std::vector<std::string> gUploadBoxes;

// Stores the text and returns at once, so a box raised in the middle of a command does not hold up
// the test.
void RecordUploadBox(const char* text) {
  std::lock_guard<std::mutex> hold(gUploadBoxLock);
  gUploadBoxes.emplace_back(text);
}

std::vector<std::string> UploadBoxes() {
  std::lock_guard<std::mutex> hold(gUploadBoxLock);
  return gUploadBoxes;
}

// True when `slot` holds no run that is still going.
bool RunEnded(SessionObjects& objects, vqThreadRecord* const& slot) {
  // The slot comes in as a reference to the pointer, so it is read here under the lock and not
  // earlier at the call. A slot that holds null counts as ended.
  std::lock_guard<std::mutex> hold(objects.recordLock);
  return slot == nullptr || slot->State() == kThreadExited;
}

class SendFileUploadTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    {
      std::lock_guard<std::mutex> hold(gUploadBoxLock);
      gUploadBoxes.clear();
    }
    previous_ = vqMessageBox::SetHandler(RecordUploadBox);
  }

  // The handler goes back before the base class teardown, as boxes from that step are not part of
  // the test.
  void TearDown() override {
    vqMessageBox::SetHandler(previous_);
    GuiTest::TearDown();
  }

  // Also sets `dialog`, so it has to run before Press, which sends its commands to that pointer.
  void ShowDialog(MainFrame* frame) {
    dialog = frame->GetSendFileDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(SendCommand(frame, ID_SEND_FILE));
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  }

  void Press(int id) { ASSERT_TRUE(SendCommand(dialog, id, wxEVT_BUTTON)); }

  SendFileDialog* dialog = nullptr;

 private:
  vqMessageHandler previous_ = nullptr;
};

// The host "alice" with uploads allowed, on a chat port whose next port (its file server's) is
// free; the frame connects to it through its Connect panel.
class UploadHost {
 public:
  explicit UploadHost(const std::string& downloads) {
    ::mkdir(downloads.c_str(), 0700);
    // These settings have to be in place before Host starts the server's run, which works on the
    // same AppGlobals.
    AppGlobals& app = line.host.app;
    app.downloadsFolder = downloads.c_str();
    app.transferTimeout = 20;
    app.allowUploads = 1;
    app.autoLaunch = 0;
    app.waits.transferConnectRetryMs = 20;
    // Limits the file server's listening to loopback, the address the chat line uses as well.
    line.host.Objects().transferServerThread.SetListenHost(kHostAddress);
  }

  bool Host() {
    SppcServerThread& server = line.host.Objects().serverThread;
    // A port pair found free can be taken before it is bound, so the search is repeated up to 50
    // times. Finding no pair at all gives up at once.
    for (int attempt = 0; attempt < 50; ++attempt) {
      const int port = FreePortPair();
      if (port == 0) return false;
      // Another test may take the port before this bind: pick again.
      if (server.OpenListenSocket(port, kHostAddress) == 0) {
        // The port is recorded only after the bind succeeded, so the test connects to the one
        // really in use. A run that then fails to start returns false without another attempt.
        line.port = port;
        line.host.app.chatPort = port;
        return StartThreadRun(line.host.Objects(), server,
                              line.host.Objects().serverThreadRecord) == kThreadNoError;
      }
      // Closes the server's socket after the failed attempt, so the next round opens it afresh.
      server.Close();
    }
    return false;
  }

  ChatLine line;
};

TEST_F(SendFileUploadTest, TwoTypedNamesArriveWholeAtTheHost) {
  // Declared before the host so that it is destroyed after it: the host's downloads folder lies
  // inside.
  ScratchFolder files;
  UploadHost host(files.File("alice-downloads"));
  ASSERT_TRUE(host.Host());
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) {
    app.allowUploads = 1;
    app.autoLaunch = 0;
    app.sessionTimeout = 10;
    app.authTimeout = 10;
    app.transferTimeout = 20;
    app.waits.transferConnectRetryMs = 20;
  });
  AppGlobals& app = frame->App();

  ConnectPanel* panel = frame->GetConnectPanel();
  panel->ShowPanel();
  ASSERT_TRUE(PumpUntil([&] { return panel->IsShownOnScreen(); }));
  panel->NameField()->SetValue("alice");
  panel->AddressField()->SetValue(kHostAddress);
  panel->PortField()->SetValue(wxString::Format("%d", host.line.port));
  panel->KeyField()->SetValue(kTestKey);
  ASSERT_TRUE(SendCommand(panel, kConnectButtonId, wxEVT_BUTTON));
  // Read without pumping, because the command returns with this side's result already settled. The
  // host's side is set by its own run and may lag, hence the wait that follows.
  ASSERT_EQ(app.connected.load(), 1) << (UploadBoxes().empty() ? "" : UploadBoxes().back());
  ASSERT_TRUE(PumpUntil([&] { return host.line.host.app.connected.load() == 1; }));

  const std::string sendFolder = files.File("send");
  ASSERT_EQ(::mkdir(sendFolder.c_str(), 0700), 0);
  std::string first(70000, '\0');
  // The bytes go up by 7 modulo 256: 3, 10, 17 and so on, 255 at index 36, then 6 at index 37. As
  // 7 is odd, each stretch of 256 bytes holds every byte value, zero and line feed included, so a
  // transfer that treated the data as text would show up.
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7 + 3);
  const std::string second = "second file\n";
  WriteWhole(sendFolder + "/first.bin", first);
  WriteWhole(sendFolder + "/second.txt", second);
  app.SetShared(app.uploadDir, vqString(sendFolder.c_str()));

  ShowDialog(frame);
  dialog->fileText[0]->SetValue("first.bin, second.txt");
  Press(kSendFileOkId);
  EXPECT_TRUE(UploadBoxes().empty()) << UploadBoxes().front();
  EXPECT_FALSE(dialog->IsShown());

  const std::string downloads = files.File("alice-downloads");
  // Matching files alone are not enough: the wait also covers the transfer state and the end of
  // the upload run, so that no run is still going at teardown. The checks after it repeat the
  // conditions one by one, so a time-out shows which of them failed.
  EXPECT_TRUE(PumpUntil(
      [&] {
        return ReadWhole(downloads + "/first.bin") == first &&
               ReadWhole(downloads + "/second.txt") == second && app.transferState.load() == 0 &&
               RunEnded(*app.sessions, app.sessions->uploadThreadRecord);
      },
      60000));
  EXPECT_EQ(ReadWhole(downloads + "/first.bin"), first);
  EXPECT_EQ(ReadWhole(downloads + "/second.txt"), second);
  EXPECT_EQ(app.transferState.load(), 0);
}

// An upload run that has sent its request and waits for the partner's answer.
class WaitingUpload : public vqThread {
 public:
  explicit WaitingUpload(AppGlobals& app) : app_(app) {}
  // Minus one means that no answer has come. Both members are atomic because the run's thread
  // writes them while the test's thread reads them.
  std::atomic<int> answer{-1};
  std::atomic<bool> armed{false};

 protected:
  int Run(vqThreadRecord*) override {
    // If arming fails, `armed` stays false and the test's wait for it times out, so Cancel is
    // never pressed on a request that does not exist.
    if (!app_.transferHandoff.Arm()) return -1;
    armed = true;
    // Blocks this thread until the request is answered or withdrawn, and keeps the outcome for the
    // test to compare.
    answer = static_cast<int>(app_.transferHandoff.Wait());
    return 0;
  }

 private:
  AppGlobals& app_;
};

TEST_F(SendFileUploadTest, CancelWithdrawsTheRequestThatWaitsForItsAnswer) {
  MainFrame* frame = OpenScratchFrame([](AppGlobals& app) {
    app.allowUploads = 1;
    app.connected = 1;
  });
  AppGlobals& app = frame->App();
  SessionObjects& objects = *app.sessions;
  ShowDialog(frame);

  // The second round shows that a withdrawal leaves the hand-over, the record slot and the dialog
  // fit for another request.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    WaitingUpload upload(app);
    // Set by hand because WaitingUpload only arms and waits; it does none of the state keeping
    // itself.
    app.transferState = 1;
    ASSERT_EQ(StartThreadRun(objects, upload, objects.uploadThreadRecord), kThreadNoError);
    // Both conditions are needed before Cancel: pressed earlier, it would find no request to
    // withdraw.
    ASSERT_TRUE(PumpUntil([&] { return upload.armed.load() && app.transferHandoff.Pending(); }));
    Press(kSendFileCancelId);
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_TRUE(PumpUntil([&] { return RunEnded(objects, objects.uploadThreadRecord); }, 5000));
    // The waiting run sees the withdrawal as a refusal, the same value as a partner's no, and so
    // ends by itself.
    EXPECT_EQ(upload.answer.load(), static_cast<int>(TransferAnswer::kRefused));
    EXPECT_EQ(app.transferWaitState.load(), 0);
    // Has to come before `upload` goes out of scope at the end of the round, since the run
    // executes on that object.
    StopThreadRun(objects, upload, objects.uploadThreadRecord, 1);
    app.transferState = 0;
    // Cancel hid the dialog, so it is shown again for the next round's press.
    dialog->ResetAndShow();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  }
}

}  // namespace
