// The receiver's own sequence against the reference sender: after a file refused with the sides
// still in step it reads on, and the closing block proves the files before it; once the sides
// are out of step, or the closing block proves nothing, no file of the transfer is kept and the
// conversation says so. A file is called received only once the closing block proved it. The
// status record says whether the transfer succeeded.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "sessions/transfer/transfer_sequences.h"
#include "sessions/transfer/transfer_status.h"
#include "tests/common/full_folder.h"
#include "transfer_reference_helper.h"
#include "transfer_side_helper.h"

namespace {

const char kNothingKeptLine[] = "No file of this transfer was kept\n";

Bytes GoodBytes() { return Pattern(5000, 9); }

// RunDownloadSequence on its own thread, fed by the reference sender: good.bin arrives whole
// first, then the test offers what it likes.
class SequenceReceiver {
 public:
  SequenceReceiver() {
    opened_ = pair_.Open();
    if (!opened_) return;
    raw = RawEnd(pair_.raw);
    receiver_ = std::thread([this] {
      outcome = RunDownloadSequence(pair_.side.app, pair_.side.socket, pair_.side.Peer());
    });
  }
  ~SequenceReceiver() {
    if (!receiver_.joinable()) return;
    pair_.CloseRaw();
    receiver_.join();
  }
  // The cert and good.bin, then the marker before the next file.
  bool SendGood() {
    return opened_ && sender.SendCert() &&
           sender.SendHeader(RefSender::Header("good.bin", 5000)) == "Transfer OK" &&
           sender.SendData(GoodBytes()) && raw.SendStatus(kRefNextFileSlot);
  }
  // The last marker and the closing block (its MAC altered with `tamper`); the sequence's end.
  bool Close(bool tamper = false) {
    const bool sent = raw.SendStatus(kRefLastFileSlot) && sender.SendEcert(tamper);
    Join();
    return sent;
  }
  void Join() {
    if (receiver_.joinable()) receiver_.join();
  }
  TransferSide& Side() { return pair_.side; }
  std::string Downloads() const { return pair_.side.Downloads(); }
  SppftStatus Status() {
    SppftStatus status;
    EXPECT_TRUE(CopySppftStatus(pair_.side.app, 0, &status));
    return status;
  }

 private:
  RawTransferPair pair_;
  bool opened_ = false;
  std::thread receiver_;

 public:
  RawEnd raw{-1};
  RefSender sender{raw};
  DownloadOutcome outcome;
};

// A later file refused while both sides stay in step.
struct RefusalCase {
  const char* what;
  std::function<bool(SequenceReceiver&)> offer;
  const char* report;  // the receiver's report of it
  const char* name;    // its name in the conversation (null: none)
  bool inDownloads;    // that name is in the downloads folder
};

const RefusalCase kRefusals[] = {
    {"the sender's refusal in place of the header",
     [](SequenceReceiver& r) { return r.raw.SendSealedText("Access Violation"); },
     "File not sent by the remote host", nullptr, false},
    {"a name the receiver refuses",
     [](SequenceReceiver& r) {
       return r.sender.SendHeader(RefSender::Header("a/..", 10)) == "Bad file name";
     },
     "Bad file name", "a/..", false},
    {"a size the receiver refuses",
     [](SequenceReceiver& r) {
       return r.sender.SendHeader("<<NAME>>n.bin<<SIZE>>-5<<TS>>0<<OPTION>>Default") ==
              "File size error";
     },
     "File size error", "n.bin", true},
    {"a file that ends short",
     [](SequenceReceiver& r) {
       return r.sender.SendHeader(RefSender::Header("short.bin", 5000)) == "Transfer OK" &&
              r.sender.SendChunk(Pattern(4096)) && r.sender.ReadStatus() == kRefTransferOkSlot &&
              r.raw.SendStatus(0);
     },
     "File check sum error", "short.bin", true},
    // The disk fills (or fails) once the file's first chunk is written: the second chunk is
    // answered with the failure slot (the status carries no reason), and the receiver reads on
    // to the marker.
    {"a disk that fills in the middle of the file",
     [](SequenceReceiver& r) {
       FullFolder full(r.Downloads(), 4096 + 100);
       return r.sender.SendHeader(RefSender::Header("full.bin", 12000)) == "Transfer OK" &&
              r.sender.SendChunk(Pattern(4096)) && r.sender.ReadStatus() == kRefTransferOkSlot &&
              r.sender.SendChunk(Pattern(4096)) && r.sender.ReadStatus() == 0u;
     },
     "Out of disk space", "full.bin", true},
    {"a disk that fails a write in the middle of the file",
     [](SequenceReceiver& r) {
       FullFolder failing(r.Downloads(), 4096, EIO);
       return r.sender.SendHeader(RefSender::Header("bad.bin", 12000)) == "Transfer OK" &&
              r.sender.SendChunk(Pattern(4096)) && r.sender.ReadStatus() == kRefTransferOkSlot &&
              r.sender.SendChunk(Pattern(4096)) && r.sender.ReadStatus() == 0u;
     },
     "Download failed file system write error", "bad.bin", true},
};

TEST(DownloadSequenceTest, ARefusedLaterFileKeepsTheFilesTheClosingBlockProves) {
  for (const RefusalCase& c : kRefusals) {
    SCOPED_TRACE(c.what);
    SequenceReceiver r;
    ASSERT_TRUE(r.SendGood());
    ASSERT_TRUE(c.offer(r));
    ASSERT_TRUE(r.Close());
    EXPECT_FALSE(r.outcome.failed);
    EXPECT_FALSE(r.outcome.lastSucceeded);
    EXPECT_EQ(r.outcome.filesReceived, 1);
    EXPECT_EQ(r.outcome.filesRefused, 1);
    EXPECT_EQ(r.Side().Received(), std::vector<std::string>{"good.bin"});
    EXPECT_TRUE(ReadBytes(r.Downloads() + "/good.bin") == GoodBytes());
    EXPECT_TRUE(r.Side().Reported(c.report));
    // The refused file by its name where it has one, as it is refused; the file that arrived
    // once the closing block proved it.
    std::string refused = "File transfer failed\n";
    if (c.name != nullptr) {
      refused += (c.inDownloads ? r.Downloads() + "/" : std::string()) + c.name + "\n";
    }
    EXPECT_EQ(r.Side().Conversation(),
              (std::vector<std::string>{refused, "File transfer successful\n"}));
    const SppftStatus status = r.Status();
    EXPECT_GT(status.endTime, 0);
    EXPECT_FALSE(status.succeeded);
  }
}

TEST(DownloadSequenceTest, AWholeTransferIsMarkedSucceeded) {
  SequenceReceiver r;
  ASSERT_TRUE(r.SendGood());
  ASSERT_EQ(r.sender.SendHeader(RefSender::Header("second.bin", 3)), "Transfer OK");
  // good.bin arrived whole, and the receiver is on to the next file: the log does not call it
  // downloaded before the closing block proved it, as the conversation does not.
  EXPECT_EQ(r.Side().windows.CountContaining(RecordingWindows::Kind::kStatusLine,
                                             "File download successful"),
            0u);
  ASSERT_TRUE(r.sender.SendData(Pattern(3, 4)));
  ASSERT_TRUE(r.Close());
  EXPECT_EQ(r.Side().windows.CountContaining(RecordingWindows::Kind::kStatusLine,
                                             "File download successful"),
            2u);
  EXPECT_TRUE(r.outcome.lastSucceeded);
  EXPECT_EQ(r.outcome.filesReceived, 2);
  EXPECT_EQ(r.Side().Received(), (std::vector<std::string>{"good.bin", "second.bin"}));
  EXPECT_EQ(r.Side().Conversation(), (std::vector<std::string>{"File transfer successful\n",
                                                               "File transfer successful\n"}));
  EXPECT_TRUE(r.Status().succeeded);
}

// The closing block proved the transfer, but second.bin cannot be saved (its temporary file went
// missing): good.bin is kept and called received, second.bin is named as failed.
TEST(DownloadSequenceTest, AProvedFileThatCannotBeSavedIsToldByNameAndTheOthersAreKept) {
  SequenceReceiver r;
  ASSERT_TRUE(r.SendGood());
  ASSERT_EQ(r.sender.SendHeader(RefSender::Header("second.bin", 3)), "Transfer OK");
  ASSERT_TRUE(r.sender.SendData(Pattern(3, 4)));
  std::string temporary;
  for (const std::string& name : r.Side().Received()) {
    if (name.rfind("second.bin.~", 0) == 0) temporary = r.Downloads() + "/" + name;
  }
  ASSERT_FALSE(temporary.empty());
  ASSERT_EQ(std::remove(temporary.c_str()), 0);
  ASSERT_TRUE(r.Close());
  EXPECT_FALSE(r.outcome.failed);
  EXPECT_FALSE(r.outcome.lastSucceeded);
  EXPECT_EQ(r.Side().Received(), std::vector<std::string>{"good.bin"});
  EXPECT_TRUE(r.Side().Reported("Error saving received file"));
  EXPECT_EQ(r.Side().windows.CountContaining(RecordingWindows::Kind::kStatusLine,
                                             "File download successful"),
            1u);
  EXPECT_EQ(r.Side().Conversation(),
            (std::vector<std::string>{"File transfer successful\n",
                                      "File transfer failed\n" + r.Downloads() + "/second.bin\n"}));
  EXPECT_FALSE(r.Status().succeeded);
}

// Out of step, or a closing block that proves nothing: good.bin is not kept either.
TEST(DownloadSequenceTest, WithoutProofNoFileIsKeptAndTheConversationSaysSo) {
  struct Case {
    const char* what;
    std::function<bool(SequenceReceiver&)> end;
    bool failed;  // the outcome's marker or closing-block error
  };
  const Case cases[] = {
      {"a chunk past the announced size",
       [](SequenceReceiver& r) {
         const bool refused = r.sender.SendHeader(RefSender::Header("x.bin", 10)) ==
                                  "Transfer OK" &&
                              r.sender.SendChunk(Pattern(11)) && r.sender.ReadStatus() == 0u;
         r.Join();
         return refused;
       },
       false},
      {"a header that cannot be opened",
       [](SequenceReceiver& r) {
         const bool sent = r.raw.SendSealedText("<<NAME>>x<<SIZE>>1", "another key");
         r.Join();
         return sent;
       },
       false},
      {"a bad marker", [](SequenceReceiver& r) {
         const bool sent = r.raw.SendSealedText("\\\\End of List\\\\") && r.raw.SendStatus(12345);
         r.Join();
         return sent;
       },
       true},
      {"an altered MAC",
       [](SequenceReceiver& r) {
         return r.raw.SendSealedText("\\\\End of List\\\\") && r.Close(true);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SequenceReceiver r;
    ASSERT_TRUE(r.SendGood());
    ASSERT_TRUE(c.end(r));
    EXPECT_EQ(r.outcome.failed, c.failed);
    EXPECT_FALSE(r.outcome.lastSucceeded);
    EXPECT_TRUE(r.Side().Received().empty());
    // good.bin arrived whole, but is never called received, in the conversation nor in the
    // log: the transfer did not prove it.
    EXPECT_EQ(r.Side().Conversation(),
              (std::vector<std::string>{"File transfer failed\n", kNothingKeptLine}));
    EXPECT_FALSE(r.Side().Reported("File download successful"));
    SppftStatus status;
    ASSERT_TRUE(CopySppftStatus(r.Side().app, 0, &status));
    EXPECT_FALSE(status.succeeded);
  }
}

}  // namespace
