// Transfers that go wrong: whatever happens, the downloads folder is left as it was (no temporary
// file, every old file byte for byte), and the sides stay in step where the format lets them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <thread>

#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_steps.h"
#include "tests/common/run_as_nobody.h"
#include "transfer_reference_helper.h"
#include "transfer_side_helper.h"

namespace {

// Our receiver against the reference sender, with an old file in the downloads folder.
class ReceiverFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.Open());
    WriteBytes(Old(), old_);
    receiver_ = std::thread([this] { run_ = RunDownload(pair_.side); });
  }
  void TearDown() override {
    if (!receiver_.joinable()) return;
    pair_.CloseRaw();  // a test that stopped early: the receiver's wait ends at once
    receiver_.join();
  }
  // Waits for the receiver's run and checks the downloads folder holds the old file alone.
  void Finish() {
    receiver_.join();
    EXPECT_EQ(pair_.side.Received(), std::vector<std::string>{"old.txt"});
    EXPECT_TRUE(ReadBytes(Old()) == old_);
  }
  std::string Old() const { return pair_.side.Downloads() + "/old.txt"; }
  bool Reported(const std::string& part) const { return pair_.side.Reported(part); }

  RawTransferPair pair_;
  DownloadRun run_;
  std::thread receiver_;
  const Bytes old_ = Pattern(300, 77);
};

TEST_F(ReceiverFaultTest, EndOfFileBeforeTheSize) {
  RawEnd raw(pair_.raw);
  RefSender sender(raw);
  ASSERT_TRUE(sender.SendCert());
  ASSERT_EQ(sender.SendHeader(RefSender::Header("short.bin", 5000)), "Transfer OK");
  ASSERT_TRUE(sender.SendChunk(Pattern(4096)));
  ASSERT_EQ(sender.ReadStatus(), kRefTransferOkSlot);
  ASSERT_TRUE(raw.SendStatus(0));
  Finish();
  EXPECT_EQ(run_.files, std::vector<int>{0});  // a short file, the sides in step
  EXPECT_TRUE(Reported("File check sum error"));
}

TEST_F(ReceiverFaultTest, BlocksAboveTheChunkSizeOrPastTheSizeAreNotRead) {
  RawEnd raw(pair_.raw);
  RefSender sender(raw);
  ASSERT_TRUE(sender.SendCert());
  ASSERT_EQ(sender.SendHeader(RefSender::Header("big.bin", 9000)), "Transfer OK");
  ASSERT_TRUE(sender.SendChunk(Pattern(4097)));
  EXPECT_EQ(sender.ReadStatus(), 0u);  // answered as a failure before a byte of it was read
  Finish();
  EXPECT_EQ(run_.files, std::vector<int>{-1});  // out of step
  EXPECT_TRUE(Reported("Bad file data block size"));
}

// Only a status header with slot 0 ends a file's data. An empty block of another kind (its length
// slot 0, as the marker's) is a block out of place, whether or not the data before it reached the
// announced size: answered as a failure, the sides out of step, nothing kept.
struct NotAnEndCase {
  const char* what;
  uint32_t kind;
  uint64_t size;
};

void PrintTo(const NotAnEndCase& c, std::ostream* out) { *out << c.what; }

class NotAnEndOfFileTest : public ReceiverFaultTest,
                           public ::testing::WithParamInterface<NotAnEndCase> {};

TEST_P(NotAnEndOfFileTest, AnEmptyBlockOfAnotherKindIsNoEndOfFile) {
  RawEnd raw(pair_.raw, 5000);
  RefSender sender(raw);
  ASSERT_TRUE(sender.SendCert());
  ASSERT_EQ(sender.SendHeader(RefSender::Header("f.bin", GetParam().size)), "Transfer OK");
  ASSERT_TRUE(sender.SendChunk(Pattern(4096)));
  ASSERT_EQ(sender.ReadStatus(), kRefTransferOkSlot);
  ASSERT_TRUE(raw.Send(RefHeader(0, GetParam().kind)));
  EXPECT_EQ(sender.ReadStatus(), 0u);
  Finish();
  EXPECT_EQ(run_.files, std::vector<int>{-1});
  EXPECT_TRUE(Reported("Bad file data block size"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAnEndOfFileTest,
    ::testing::Values(NotAnEndCase{"DataBlockAfterTheWholeFile", kRefDataKind, 4096},
                      NotAnEndCase{"DataBlockBeforeTheSize", kRefDataKind, 5000},
                      NotAnEndCase{"Acknowledgement", 0x5756, 4096},
                      NotAnEndCase{"NoKind", 0, 4096}),
    [](const ::testing::TestParamInfo<NotAnEndCase>& info) { return info.param.what; });

TEST_F(ReceiverFaultTest, ABlockPastTheAnnouncedSize) {
  RawEnd raw(pair_.raw);
  RefSender sender(raw);
  ASSERT_TRUE(sender.SendCert());
  ASSERT_EQ(sender.SendHeader(RefSender::Header("small.bin", 10)), "Transfer OK");
  ASSERT_TRUE(sender.SendChunk(Pattern(11)));
  EXPECT_EQ(sender.ReadStatus(), 0u);
  Finish();
  EXPECT_EQ(run_.files, std::vector<int>{-1});
}

TEST_F(ReceiverFaultTest, AChunkAlteredInFlightLosesEveryFileOfTheTransfer) {
  RawEnd raw(pair_.raw);
  RefSender sender(raw);
  ASSERT_TRUE(sender.SendCert());
  ASSERT_EQ(sender.SendHeader(RefSender::Header("first.bin", 100)), "Transfer OK");
  ASSERT_TRUE(sender.SendData(Pattern(100, 1)));
  ASSERT_TRUE(raw.SendStatus(kRefNextFileSlot));
  ASSERT_EQ(sender.SendHeader(RefSender::Header("second.bin", 5000)), "Transfer OK");
  ASSERT_TRUE(sender.SendChunk(Pattern(4096, 2), true));
  ASSERT_EQ(sender.ReadStatus(), kRefTransferOkSlot);  // counter mode cannot tell here
  ASSERT_TRUE(sender.SendChunk(Pattern(904, 3)));
  ASSERT_EQ(sender.ReadStatus(), kRefTransferOkSlot);
  ASSERT_TRUE(raw.SendStatus(0));
  ASSERT_TRUE(raw.SendStatus(kRefLastFileSlot));
  ASSERT_TRUE(sender.SendEcert());
  Finish();
  EXPECT_EQ(run_.files, (std::vector<int>{1, 1}));
  EXPECT_EQ(run_.end, 0);
  EXPECT_TRUE(Reported("Cannot complete file transfer bad SPPFT MAC"));
  EXPECT_TRUE(Reported("Clib exception error code 55005"));
  EXPECT_TRUE(pair_.side.app.CopyShared(pair_.side.app.lastReceivedFile).IsEmpty());
}

TEST_F(ReceiverFaultTest, AnAlteredMacLosesTheFilesToo) {
  RawEnd raw(pair_.raw);
  RefSender sender(raw);
  ASSERT_TRUE(sender.SendCert());
  ASSERT_EQ(sender.SendHeader(RefSender::Header("first.bin", 100)), "Transfer OK");
  ASSERT_TRUE(sender.SendData(Pattern(100, 1)));
  ASSERT_TRUE(raw.SendStatus(kRefLastFileSlot));
  ASSERT_TRUE(sender.SendEcert(true));
  Finish();
  EXPECT_EQ(run_.end, 0);
  EXPECT_TRUE(Reported("Cannot complete file transfer bad SPPFT MAC"));
}

TEST_F(ReceiverFaultTest, ThePeerClosingMidFile) {
  RawEnd raw(pair_.raw);
  RefSender sender(raw);
  ASSERT_TRUE(sender.SendCert());
  ASSERT_EQ(sender.SendHeader(RefSender::Header("cut.bin", 10000)), "Transfer OK");
  ASSERT_TRUE(sender.SendChunk(Pattern(4096)));
  ASSERT_EQ(sender.ReadStatus(), kRefTransferOkSlot);
  pair_.CloseRaw();
  Finish();
  EXPECT_EQ(run_.files, std::vector<int>{-1});
  EXPECT_TRUE(Reported("Error downloading"));
}

TEST_F(ReceiverFaultTest, ACertUnderAnotherKey) {
  RawEnd raw(pair_.raw);
  RefSender sender(raw, "another key, not ours");
  ASSERT_TRUE(sender.SendCert());
  Finish();
  EXPECT_EQ(run_.begin, 0);
  EXPECT_TRUE(Reported("Cannot start file transfer file decryption init error"));
  EXPECT_TRUE(Reported("Clib exception error code 55004"));
  EXPECT_FALSE(pair_.side.app.fileCipher.IsStarted());
}

TEST_F(ReceiverFaultTest, ACertOfAnotherLength) {
  RawEnd raw(pair_.raw);
  ASSERT_TRUE(raw.SendFrame(kRefDataKind, RefSealBlock(Pattern(1054))));
  Finish();
  EXPECT_EQ(run_.begin, 0);
  EXPECT_TRUE(Reported("Cannot start file transfer bad SPPFT cert"));
}

TEST_F(ReceiverFaultTest, ACertFrameTooLongIsNotRead) {
  RawEnd raw(pair_.raw);
  ASSERT_TRUE(raw.Send(RefHeader(1201, kRefDataKind)));
  Finish();
  EXPECT_EQ(run_.begin, 0);
  EXPECT_TRUE(Reported("Cannot start file transfer SPPFT cert receive error"));
}

TEST_F(ReceiverFaultTest, ASendersRefusalCreatesNothingAndGetsNoReply) {
  RawEnd raw(pair_.raw);
  RefSender sender(raw);
  ASSERT_TRUE(sender.SendCert());
  ASSERT_TRUE(raw.SendSealedText("Access Violation"));
  Finish();
  EXPECT_EQ(run_.files, std::vector<int>{0});
  EXPECT_TRUE(Reported("File not sent by the remote host"));
  EXPECT_TRUE(Reported("Access Violation"));
  pair_.side.Peer().CloseConnection();
  EXPECT_TRUE(raw.AtEnd());  // no reply was sent
}

TEST_F(ReceiverFaultTest, ListMarkersCountAsNoFile) {
  RawEnd raw(pair_.raw);
  RefSender sender(raw);
  ASSERT_TRUE(sender.SendCert());
  ASSERT_TRUE(raw.SendSealedText("\\\\Start of list\\\\"));
  ASSERT_TRUE(raw.SendStatus(kRefLastFileSlot));
  ASSERT_TRUE(sender.SendEcert());
  Finish();
  EXPECT_EQ(run_.files, std::vector<int>{1});
  EXPECT_EQ(run_.end, 1);
  EXPECT_EQ(run_.fileCount, 0u);
  EXPECT_FALSE(Reported("File download successful"));
}

// Our sender's own refusals: the file is refused in the header's place and the sequence goes on.
// Both sides' own sequences: the receiver reads on to the closing block, which proves the file
// sent before the refused one.
TEST(SenderRefusalTest, AMissingFileIsRefusedAndTheSidesStayInStep) {
  TransferPair pair;
  ASSERT_TRUE(pair.Open());
  pair.sender.StartSending();
  const std::string good = pair.sender.MakeFile("good.bin", Pattern(5000, 3));
  const DownloadOutcome run =
      RunSequences(pair, {good, pair.sender.folder.File("missing.bin")});
  EXPECT_FALSE(run.failed);
  EXPECT_EQ(run.filesReceived, 1);
  EXPECT_EQ(run.filesRefused, 1);
  EXPECT_EQ(pair.receiver.Received(), std::vector<std::string>{"good.bin"});
  EXPECT_TRUE(ReadBytes(pair.receiver.Downloads() + "/good.bin") == Pattern(5000, 3));
  EXPECT_TRUE(pair.sender.Reported("User specified nonexistent file"));
  EXPECT_TRUE(pair.receiver.Reported("File not sent by the remote host"));
  EXPECT_TRUE(pair.receiver.Reported("Bad file name"));
  EXPECT_TRUE(pair.receiver.Reported("File download end init successful"));
}

// Run as nobody when the tests run as root, so that the file really cannot be read.
TEST(SenderRefusalTest, AFileThatCannotBeReadIsRefusedBeforeAnyHeader) {
  ScratchFolder outer;
  const std::string secret = outer.File("secret.bin");
  WriteBytes(secret, Pattern(50));
  ::chmod(secret.c_str(), 0);
  const bool ok = RunAsNobody([&] {
    RawTransferPair pair;
    if (!pair.Open()) return false;
    pair.side.StartSending();
    uint64_t bytes = 7;
    const int result = UploadOneFile(pair.side.app, 1, pair.side.socket, pair.side.Peer(),
                                     vqString(secret.c_str()), &bytes);
    RawEnd raw(pair.raw, 5000);
    const std::optional<std::string> text = raw.ReadSealedText();
    // Nothing else went, and the next message is the one the sequence sends next.
    const int marker = SendFileMarker(pair.side.app, 1, pair.side.socket, pair.side.Peer(),
                                      kSppftLastFile, "sending last file");
    RawEnd::Frame frame;
    const bool next = raw.ReadHeader(&frame) && frame.length == kRefLastFileSlot;
    return result == 0 && bytes == 0 && text == "Access Violation" && marker == 1 && next &&
           pair.side.Reported("File system access violation");
  });
  EXPECT_TRUE(ok);
}

TEST(SenderRefusalTest, AFolderIsRefused) {
  RawTransferPair pair;
  ASSERT_TRUE(pair.Open());
  pair.side.StartSending();
  uint64_t bytes = 0;
  EXPECT_EQ(UploadOneFile(pair.side.app, 1, pair.side.socket, pair.side.Peer(),
                          vqString(pair.side.Downloads().c_str()), &bytes),
            0);
  RawEnd raw(pair.raw);
  EXPECT_EQ(raw.ReadSealedText(), "Bad file name");
  EXPECT_TRUE(pair.side.Reported("User specified a DIR name"));
}

}  // namespace

// Our sender against the reference receiver.
namespace {

class SenderFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.Open());
    pair_.side.StartSending();
  }
  // Starts UploadOneFile of `path` on its own thread; the header reaches `raw_`.
  void Start(const std::string& path) {
    sender_ = std::thread([this, path] {
      uint64_t bytes = 0;
      result_ = UploadOneFile(pair_.side.app, 1, pair_.side.socket, pair_.side.Peer(),
                              vqString(path.c_str()), &bytes);
      bytes_ = bytes;
    });
  }
  void TearDown() override {
    pair_.CloseRaw();
    if (sender_.joinable()) sender_.join();
  }

  RawTransferPair pair_;
  RawEnd raw_{-1};
  std::thread sender_;
  int result_ = -2;
  uint64_t bytes_ = 0;
};

TEST_F(SenderFaultTest, AFailureStatusStopsTheFile) {
  raw_ = RawEnd(pair_.raw);
  const std::string path = pair_.side.MakeFile("f.bin", Pattern(9000));
  Start(path);
  ASSERT_TRUE(raw_.ReadSealedText());
  ASSERT_TRUE(raw_.SendSealedText("Transfer OK"));
  RawEnd::Frame frame;
  Bytes payload;
  ASSERT_TRUE(raw_.ReadFrame(&frame, &payload));
  ASSERT_TRUE(raw_.SendStatus(0));  // the receiver could not write it
  sender_.join();
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(bytes_, 4096u);
  EXPECT_TRUE(pair_.side.Reported("Upload failed remote host reported error"));
  EXPECT_TRUE(pair_.side.Reported("File transfer failed due to remote host error"));
}

TEST_F(SenderFaultTest, AFileThatShrinksWhileItIsSentEndsWithANotice) {
  raw_ = RawEnd(pair_.raw);
  const std::string path = pair_.side.MakeFile("f.bin", Pattern(9000));
  Start(path);
  ASSERT_TRUE(raw_.ReadSealedText());
  WriteBytes(path, Pattern(5000));  // after its size went in the header
  ASSERT_TRUE(raw_.SendSealedText("Transfer OK"));
  RawEnd::Frame frame;
  Bytes payload;
  ASSERT_TRUE(raw_.ReadFrame(&frame, &payload));
  EXPECT_EQ(frame.length, 4096u);
  ASSERT_TRUE(raw_.SendStatus(kRefTransferOkSlot));
  // The next chunk cannot be read whole: a notice goes where it would be, which the receiver
  // takes for a short file.
  ASSERT_TRUE(raw_.ReadHeader(&frame));
  EXPECT_EQ(frame.kind, kRefStatusKind);
  EXPECT_EQ(frame.length, 0u);
  sender_.join();
  EXPECT_EQ(result_, 0);
  EXPECT_TRUE(pair_.side.Reported("Upload failed: " + path));
}

}  // namespace
