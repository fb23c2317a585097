// What the receiver answers to a header, and where a file it takes ends up: names made safe,
// existing files kept, refusals with their reply texts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "app/printable_name.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_steps.h"
#include "support/platform/volume_space.h"
#include "tests/common/file_call_counter.h"
#include "tests/common/run_as_nobody.h"
#include "transfer_reference_helper.h"
#include "transfer_side_helper.h"

namespace {

// Our receiver's sequence taking files from the reference sender, one header at a time; it goes
// on after a refused file, so that every file of the test is answered in one transfer.
class ReceiverAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pair_.Open()); }
  void Start() {
    receiver_ = std::thread([this] {
      run_ = RunDownloadSequence(pair_.side.app, pair_.side.socket, pair_.side.Peer());
    });
    ASSERT_TRUE(sender_.SendCert());
  }
  // A header text (after the marker that separates it from the file before); its reply.
  std::string OfferHeader(const std::string& header) {
    if (files_++ > 0) raw_.SendStatus(kRefNextFileSlot);
    return sender_.SendHeader(header).value_or("(no reply)");
  }
  // The header of `data`; on "Transfer OK" the data follows.
  std::string Offer(const std::string& name, const Bytes& data, int64_t time = 0,
                    const std::string& option = "Default") {
    const std::string reply = OfferHeader(RefSender::Header(name, data.size(), time, option));
    if (reply == "Transfer OK") {
      EXPECT_TRUE(sender_.SendData(data)) << name;
    }
    return reply;
  }
  // The last marker and the closing block, which prove the files taken.
  void End() {
    raw_.SendStatus(kRefLastFileSlot);
    sender_.SendEcert();
    receiver_.join();
    EXPECT_FALSE(run_.failed);
  }
  void TearDown() override {
    if (!receiver_.joinable()) return;
    pair_.CloseRaw();
    receiver_.join();
  }
  std::string Downloads() const { return pair_.side.Downloads(); }

  RawTransferPair pair_;
  RawEnd raw_{-1};
  RefSender sender_{raw_};
  DownloadOutcome run_;
  std::thread receiver_;
  int files_ = 0;
};

TEST_F(ReceiverAnswerTest, NamesKeepOnlyTheirBaseAndStayInTheDownloadsFolder) {
  raw_ = RawEnd(pair_.raw);
  // A downloads folder three levels down, so that a name climbing out would land in the scratch
  // folder and show.
  const std::string deep = pair_.side.folder.File("a");
  ::mkdir(deep.c_str(), 0700);
  ::mkdir((deep + "/b").c_str(), 0700);
  ::mkdir((deep + "/b/downloads").c_str(), 0700);
  ::rmdir(Downloads().c_str());
  pair_.side.app.downloadsFolder = (deep + "/b/downloads").c_str();
  Start();
  struct Case {
    std::string name;
    const char* reply;
  };
  const Case cases[] = {
      {"C:\\Users\\a\\report.pdf", "Transfer OK"},
      {"/etc/passwd", "Transfer OK"},
      {"../../x", "Transfer OK"},
      {"..\\..\\y", "Transfer OK"},
      {"", "Bad file name"},
      {".", "Bad file name"},
      {"..", "Bad file name"},
      {"a/..", "Bad file name"},
      {"dir/", "Bad file name"},
      {"line\nfeed", "Bad file name"},
      {std::string(256, 'n'), "Bad file name"},
  };
  for (const Case& c : cases) EXPECT_EQ(Offer(c.name, Pattern(5)), c.reply) << c.name;
  End();
  EXPECT_EQ(pair_.side.folder.Names(), std::vector<std::string>{"a"});
  EXPECT_EQ(NamesIn(deep), std::vector<std::string>{"b"});
  EXPECT_EQ(NamesIn(deep + "/b"), std::vector<std::string>{"downloads"});
  EXPECT_EQ(NamesIn(deep + "/b/downloads"),
            (std::vector<std::string>{"passwd", "report.pdf", "x", "y"}));
  // Names a peer chose reach the reports only as printable text.
  EXPECT_TRUE(pair_.side.Reported("line?feed"));
}

// A name is saved with '_' for each character that draws as nothing or turns the direction of
// the text around it, so that a file manager shows the name that the transfer's lines show:
// "invoice<U+202E>fdp.exe" would otherwise read "invoiceexe.pdf" there. Every letter and mark
// of real writing stays. The transfer status names each file as it was saved.
TEST_F(ReceiverAnswerTest, NamesAreSavedWithoutCharactersThatHideOrReorder) {
  raw_ = RawEnd(pair_.raw);
  Start();
  struct Case {
    const char* what;
    std::string sent;
    std::string saved;
  };
  const Case cases[] = {
      {"right-to-left override", "invoice\xE2\x80\xAE" "fdp.exe", "invoice_fdp.exe"},
      {"isolates U+2066-2069", "a\xE2\x81\xA6" "b\xE2\x81\xA7" "c\xE2\x81\xA8" "d\xE2\x81\xA9.txt",
       "a_b_c_d_.txt"},
      {"zero width space", "zero\xE2\x80\x8Bwidth.txt", "zero_width.txt"},
      {"soft hyphen", "Mal\xC2\xADlory.txt", "Mal_lory.txt"},
      {"Hangul filler", "\xE3\x85\xA4.pdf", "_.pdf"},
      {"tag letter", "tag\xF3\xA0\x81\x81.txt", "tag_.txt"},
      {"word joiner and variation selector", "w\xE2\x81\xA0j\xE2\x9D\xA4\xEF\xB8\x8F.txt",
       "w_j\xE2\x9D\xA4_.txt"},
      {"line separator and a C1 control", "l\xE2\x80\xA8s\xC2\x85.txt", "l_s_.txt"},
      {"nothing but a hidden character", "\xE2\x80\x8B", "_"},
      // Persian "gozaresh-ha" (reports): the non-joiner after the stem becomes '_' too.
      {"Persian with a non-joiner",
       "\xDA\xAF\xD8\xB2\xD8\xA7\xD8\xB1\xD8\xB4\xE2\x80\x8C\xD9\x87\xD8\xA7.pdf",
       "\xDA\xAF\xD8\xB2\xD8\xA7\xD8\xB1\xD8\xB4_\xD9\x87\xD8\xA7.pdf"},
      // Letters and marks of other scripts, emoji with a skin tone: as sent.
      {"Devanagari with virama and vowel signs",
       "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80.txt",
       "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80.txt"},
      {"Arabic with vowel marks",
       "\xD9\x85\xD9\x8F\xD8\xAD\xD9\x8E\xD9\x85\xD9\x8E\xD9\x91\xD8\xAF.txt",
       "\xD9\x85\xD9\x8F\xD8\xAD\xD9\x8E\xD9\x85\xD9\x8E\xD9\x91\xD8\xAF.txt"},
      {"Hebrew with points", "\xD7\xA9\xD6\xB8\xD7\x81\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D.txt",
       "\xD7\xA9\xD6\xB8\xD7\x81\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D.txt"},
      {"Hangul jamo", "\xE1\x84\x92\xE1\x86\x9E\xE1\x86\xAB.txt",
       "\xE1\x84\x92\xE1\x86\x9E\xE1\x86\xAB.txt"},
      {"Japanese", "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8.pdf",
       "\xE5\xA0\xB1\xE5\x91\x8A\xE6\x9B\xB8.pdf"},
      {"combining accent", "e\xCC\x81t\xC3\xA9.txt", "e\xCC\x81t\xC3\xA9.txt"},
      {"emoji with a skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD.png",
       "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD.png"},
  };
  std::vector<std::string> saved;
  for (const Case& c : cases) {
    EXPECT_EQ(Offer(c.sent, Pattern(5)), "Transfer OK") << c.what;
    saved.push_back(c.saved);
  }
  End();
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(pair_.side.Received(), saved);
  SppftStatus status;
  ASSERT_TRUE(CopySppftStatus(pair_.side.app, 0, &status));
  const std::string names(status.fileName.c_str(), status.fileName.Length());
  EXPECT_EQ(std::string(PrintableName(status.fileName).c_str()), names);
  for (const Case& c : cases) {
    EXPECT_NE(names.find(Downloads() + "/" + c.saved + " "), std::string::npos) << c.what;
  }
}

TEST_F(ReceiverAnswerTest, ExistingFilesAreNeverTouched) {
  raw_ = RawEnd(pair_.raw);
  const std::string existing = Downloads() + "/data.bin";
  const Bytes old = Pattern(100, 1);
  WriteBytes(existing, old);
  SetWriteTime(existing, 1500000000);
  Start();
  // The same size and time: nothing is sent.
  EXPECT_EQ(Offer("data.bin", Pattern(100, 2), 1500000000), "File up2date");
  // Another size, another time, or a sender asking to overwrite: saved beside it.
  EXPECT_EQ(Offer("data.bin", Pattern(101, 3), 1500000000), "Transfer OK");
  EXPECT_EQ(Offer("data.bin", Pattern(100, 4), 1500000001), "Transfer OK");
  EXPECT_EQ(Offer("data.bin", Pattern(100, 5), 1500000000, "Overwrite"), "Transfer OK");
  End();
  EXPECT_TRUE(ReadBytes(existing) == old);
  EXPECT_EQ(WriteTimeOf(existing), 1500000000);
  EXPECT_EQ(pair_.side.Received(),
            (std::vector<std::string>{"data.bin", "data1.bin", "data2.bin", "data3.bin"}));
  EXPECT_TRUE(ReadBytes(Downloads() + "/data1.bin") == Pattern(101, 3));
  EXPECT_TRUE(ReadBytes(Downloads() + "/data3.bin") == Pattern(100, 5));
  EXPECT_EQ(run_.filesReceived, 4);
  EXPECT_TRUE(run_.lastSucceeded);
  EXPECT_EQ(std::string(pair_.side.app.CopyShared(pair_.side.app.lastReceivedFile).c_str()),
            Downloads() + "/data3.bin");
  EXPECT_TRUE(pair_.side.Reported("Using cached copy"));
}

TEST_F(ReceiverAnswerTest, HeadersThatCannotBeServed) {
  raw_ = RawEnd(pair_.raw);
  ::mkdir((Downloads() + "/folder.bin").c_str(), 0700);
  Start();
  EXPECT_EQ(Offer("folder.bin", Pattern(5)), "Bad file name");
  EXPECT_EQ(OfferHeader("<<NAME>>n.bin<<SIZE>>-5<<TS>>0<<OPTION>>Default"), "File size error");
  EXPECT_EQ(OfferHeader("<<NAME>>n.bin<<SIZE>>5x<<TS>>0<<OPTION>>Default"), "File size error");
  EXPECT_EQ(OfferHeader("<<NAME>>n.bin<<TS>>0<<OPTION>>Default"), "File size error");
  End();
  EXPECT_EQ(pair_.side.Received(), std::vector<std::string>{"folder.bin"});
  EXPECT_TRUE(pair_.side.Reported("User specified a DIR name"));
}

// A sender with many chunks on the way: the chunks already here are written many at a time and
// answered in order, and the sender's messages queued behind the file's end (the next-file
// marker, the next header) are read as they came.
TEST_F(ReceiverAnswerTest, QueuedChunksAreWrittenTogetherAndWhatFollowsThemIsKept) {
  raw_ = RawEnd(pair_.raw);
  const Bytes first = Pattern(64 * 4096 + 100, 11);
  const Bytes second = Pattern(3 * 4096, 12);
  FileCallCounter counter;
  Start();
  ASSERT_EQ(OfferHeader(RefSender::Header("first.bin", first.size())), "Transfer OK");
  // Everything up to the second file's header leaves in one write, before any status is read.
  Bytes queued;
  auto add = [&queued](uint32_t kind, const Bytes& payload) {
    const Bytes header = RefHeader(static_cast<uint32_t>(payload.size()), kind);
    queued.insert(queued.end(), header.begin(), header.end());
    queued.insert(queued.end(), payload.begin(), payload.end());
  };
  int chunks = 0;
  for (size_t at = 0; at < first.size(); at += 4096, ++chunks) {
    const size_t length = std::min<size_t>(4096, first.size() - at);
    add(kRefDataKind,
        sender_.Cipher().Encipher(Bytes(first.begin() + at, first.begin() + at + length)));
  }
  for (uint32_t slot : {0u, kRefNextFileSlot}) {
    const Bytes status = RefHeader(slot, kRefStatusKind);
    queued.insert(queued.end(), status.begin(), status.end());
  }
  add(kRefDataKind, RefSealBlock(FromText(RefSender::Header("second.bin", second.size()))));
  ASSERT_TRUE(raw_.Send(queued));
  for (int i = 0; i < chunks; ++i) ASSERT_EQ(sender_.ReadStatus(), kRefTransferOkSlot) << i;
  EXPECT_EQ(raw_.ReadSealedText(), "Transfer OK");
  ++files_;
  ASSERT_TRUE(sender_.SendData(second));
  End();
  EXPECT_EQ(run_.filesReceived, 2);
  EXPECT_TRUE(ReadBytes(Downloads() + "/first.bin") == first);
  EXPECT_TRUE(ReadBytes(Downloads() + "/second.bin") == second);
  // One write per chunk would be 68; the first file's 65 came together, so far fewer.
  EXPECT_LE(FileCallCounter::writes.load(), 34);
}

// Run as nobody when the tests run as root, so that the file really cannot be written.
TEST(DownloadPlaceTest, AnExistingFileThatCannotBeWritten) {
  const bool ok = RunAsNobody([] {
    RawTransferPair pair;
    if (!pair.Open()) return false;
    const std::string locked = pair.side.Downloads() + "/locked.bin";
    WriteBytes(locked, Pattern(3));
    ::chmod(locked.c_str(), 0400);
    DownloadBatch batch;
    vqString path;
    uint64_t bytes = 0;
    const vqString header(RefSender::Header("locked.bin", 5).c_str());
    const int result = DownloadOneFile(pair.side.app, 1, pair.side.socket, pair.side.Peer(),
                                       header, &path, &bytes, batch);
    RawEnd raw(pair.raw, 5000);
    return result == 0 && raw.ReadSealedText() == "Access Violation" &&
           ReadBytes(locked) == Pattern(3) && pair.side.Received().size() == 1 &&
           pair.side.Reported("File system access violation");
  });
  EXPECT_TRUE(ok);
}

// Free space, seen through the seam for the downloads folder alone.
std::string gFullFolder;
int FullVolume(const char* path, uint64_t* available, uint64_t* total, uint64_t* used) {
  if (path == nullptr || gFullFolder != path) {
    return SystemVolumeSpace(path, available, total, used);
  }
  *available = 1000;
  *total = 1 << 20;
  *used = *total - *available;
  return 0;
}

TEST(DownloadPlaceTest, TooLittleFreeSpaceAndAMissingFolder) {
  TransferPair pair;
  ASSERT_TRUE(pair.Open());
  pair.sender.StartSending();
  const std::string small = pair.sender.MakeFile("small.bin", Pattern(1000));
  const std::string large = pair.sender.MakeFile("large.bin", Pattern(1001));
  gFullFolder = pair.receiver.Downloads();
  VolumeSpaceSetQuery(FullVolume);
  const DownloadOutcome run = RunSequences(pair, {large, small});
  VolumeSpaceSetQuery(nullptr);
  // The sender stops at its failed file; the receiver reads on to the closing block.
  EXPECT_FALSE(run.failed);
  EXPECT_EQ(run.filesRefused, 1);
  EXPECT_EQ(run.filesReceived, 0);
  EXPECT_TRUE(pair.sender.Reported("Upload failed remote host reported error"));
  EXPECT_TRUE(pair.sender.Reported("Out of disk space"));
  EXPECT_TRUE(pair.receiver.Received().empty());

  TransferPair second;
  ASSERT_TRUE(second.Open());
  second.sender.StartSending();
  ASSERT_EQ(::rmdir(second.receiver.Downloads().c_str()), 0);
  const std::string file = second.sender.MakeFile("f.bin", Pattern(10));
  const DownloadOutcome missing = RunSequences(second, {file});
  EXPECT_EQ(missing.filesRefused, 1);
  EXPECT_TRUE(second.sender.Reported("Bad DIR name"));
  EXPECT_TRUE(second.receiver.Reported("Bad download DIR"));
  EXPECT_FALSE(PathExists(second.receiver.Downloads()));
  EXPECT_EQ(second.receiver.folder.Names(), std::vector<std::string>{});
}

}  // namespace
