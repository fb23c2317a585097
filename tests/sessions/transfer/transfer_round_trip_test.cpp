// Whole transfers between the program's own sender and receiver steps, on two threads with two
// AppGlobals over one loopback connection.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "sessions/control/sealing.h"
#include "sessions/transfer/file_header.h"
#include "sessions/transfer/transfer_status.h"
#include "transfer_side_helper.h"

namespace {

// A moment in the past, in seconds since 1970: a received file that merely kept the time of its
// own creation would carry today's time and fail the comparison.
constexpr int64_t kSenderTime = 1600000000;

// The bytes a sealed text adds to a counter: its frame header and its sealed length (the sealed
// length of a text is the same at every seal with the same settings).
uint64_t TextFrame(AppGlobals& app, const std::string& text) {
  // Sealed only to learn the length, with mode 1 as the sides use; the bytes are thrown away. The
  // 20 added is the block header in front of the sealed text. The check is an EXPECT because an
  // ASSERT cannot be used in a function that returns a value.
  vqByteBuffer sealed;
  vqCipherError code;
  EXPECT_EQ(SealBlock(app, 1, reinterpret_cast<const uint8_t*>(text.data()),
                      static_cast<uint32_t>(text.size()), &sealed, &code),
            1);
  return 20 + sealed.Length();
}

// Runs one transfer per size on a fresh pair, checking first what each step returned, then the
// saved file, then the byte counters against a sum built from the frames.
TEST(TransferRoundTripTest, FilesOfEverySizeArriveWholeWithTheSendersTime) {
  struct Case {
    size_t size;
    uint64_t chunks;  // data blocks on the wire; each gets one status back
  };
  // Sizes sit around the 4096-byte chunk: 4095 and 4096 fit in one block, 4097 needs a second for
  // its last byte, and (1 << 20) + 3 gives 256 full blocks and one of 3 bytes, so 257. An empty
  // file has no data block.
  const Case cases[] = {{0, 0}, {1, 1}, {4095, 1}, {4096, 1}, {4097, 2}, {(1 << 20) + 3, 257}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // A new pair for each size, because RunTransfer closes the receiver's end and the downloads
    // folder must hold nothing but this case's file.
    TransferPair pair;
    ASSERT_TRUE(pair.Open());
    pair.sender.StartSending();
    const std::vector<uint8_t> content = Pattern(c.size, static_cast<unsigned>(c.size));
    const std::string path = pair.sender.MakeFile("data.bin", content);
    // Must follow MakeFile, since writing the content sets the write time to now.
    SetWriteTime(path, kSenderTime);

    const TransferRun run = RunTransfer(pair, {path});
    EXPECT_EQ(run.up.begin, 1);
    EXPECT_EQ(run.up.files, std::vector<int>{1});
    EXPECT_EQ(run.up.end, 1);
    EXPECT_EQ(run.down.files, std::vector<int>{1});
    EXPECT_EQ(run.down.markers, std::vector<std::string>{"Sending last file"});
    // Stops here on failure, as the checks below read the saved file and index the first entry of
    // the counter lists.
    ASSERT_EQ(run.down.end, 1);

    const std::string received = pair.receiver.Downloads() + "/data.bin";
    EXPECT_EQ(pair.receiver.Received(), std::vector<std::string>{"data.bin"});  // no leftovers
    EXPECT_TRUE(ReadBytes(received) == content);
    EXPECT_EQ(ModeBits(received), 0600u);
    EXPECT_EQ(WriteTimeOf(received), kSenderTime);
    EXPECT_EQ(std::string(pair.receiver.app.CopyShared(pair.receiver.app.lastReceivedFile)
                              .c_str()),
              received);

    // Frames, from the counters: the receiver sent its reply and one status per chunk; the
    // sender its header, the data in `chunks` blocks and, after data, the end-of-file notice.
    const uint64_t reply = TextFrame(pair.receiver.app, "Transfer OK");
    const uint64_t header = TextFrame(
        pair.sender.app,
        BuildFileHeader(vqString("data.bin"), static_cast<int64_t>(c.size), kSenderTime).c_str());
    // For 4097 bytes the receiver sends its reply and 2 statuses of 20 bytes, reply + 40. The
    // sender sends its header text, 4097 bytes of data, 40 for two block headers and 20 for the
    // end notice, header + 4157.
    EXPECT_EQ(run.down.fileSent[0], reply + 20 * c.chunks);
    // Comparing the two ends shows that what one counted as sent is what the other counted as
    // received.
    EXPECT_EQ(run.up.fileReceived[0], run.down.fileSent[0]);
    const uint64_t endNotice = c.size > 0 ? 20 : 0;
    EXPECT_EQ(run.up.fileSent[0], header + c.size + 20 * c.chunks + endNotice);
    EXPECT_EQ(run.down.fileReceived[0], run.up.fileSent[0]);
  }
}

// Three files in one run, the last one empty, to check the markers, the order and the totals each
// side keeps over the whole batch.
TEST(TransferRoundTripTest, SeveralFilesGoInOrderWithMarkersBetweenThem) {
  TransferPair pair;
  ASSERT_TRUE(pair.Open());
  pair.sender.StartSending();
  const std::string a = pair.sender.MakeFile("a.txt", Pattern(10, 1));
  const std::string b = pair.sender.MakeFile("b.txt", Pattern(5000, 2));
  const std::string c = pair.sender.MakeFile("c.txt", Pattern(0, 3));

  const TransferRun run = RunTransfer(pair, {a, b, c});
  EXPECT_EQ(run.up.files, (std::vector<int>{1, 1, 1}));
  // The sender's markers are step results: two for next file and one for last file. The receiver's
  // list below holds the texts it read.
  EXPECT_EQ(run.up.markers, (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(run.down.markers, (std::vector<std::string>{"Sending next file", "Sending next file",
                                                         "Sending last file"}));
  ASSERT_EQ(run.down.end, 1);
  EXPECT_EQ(run.down.fileCount, 3u);
  EXPECT_EQ(pair.receiver.Received(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  EXPECT_TRUE(ReadBytes(pair.receiver.Downloads() + "/b.txt") == Pattern(5000, 2));
  EXPECT_EQ(std::string(pair.receiver.app.CopyShared(pair.receiver.app.lastReceivedFile).c_str()),
            pair.receiver.Downloads() + "/c.txt");
  EXPECT_TRUE(pair.sender.Reported("File upload successful"));
  EXPECT_TRUE(pair.receiver.Reported("File download successful"));
  EXPECT_TRUE(pair.receiver.Reported("File download end init successful"));

  // Each side's record: its direction, every file and their sizes, its peer record's counters.
  SppftStatus up, down;
  ASSERT_TRUE(CopySppftStatus(pair.sender.app, 0, &up));
  ASSERT_TRUE(CopySppftStatus(pair.receiver.app, 0, &down));
  EXPECT_EQ(up.sending, 1);
  EXPECT_EQ(up.receiving, 0);
  EXPECT_EQ(down.sending, 0);
  EXPECT_EQ(down.receiving, 1);
  // Each path is followed by a space, the last one too. The sender lists the paths it was given,
  // the receiver the paths it saved to.
  EXPECT_EQ(std::string(up.fileName.c_str()), a + " " + b + " " + c + " ");
  const std::string d = pair.receiver.Downloads();
  EXPECT_EQ(std::string(down.fileName.c_str()), d + "/a.txt " + d + "/b.txt " + d + "/c.txt ");
  // 10 + 5000 + 0 bytes of file content, without headers or seals; those show only in the bytes
  // sent below, which must therefore be larger.
  EXPECT_EQ(up.fileSize, 5010u);
  EXPECT_EQ(down.fileSize, 5010u);
  EXPECT_EQ(up.bytesReceived, pair.sender.Peer().bytesReceived.load());
  EXPECT_GT(up.bytesSent, 5010u);
  EXPECT_GT(up.startTime, 0);
  // Equal times are allowed, as a transfer this short can start and end on the same clock reading.
  EXPECT_GE(up.endTime, up.startTime);
  EXPECT_GE(down.endTime, down.startTime);
}

// A file of equal name, size and write time counts as already received, whatever its bytes. The
// step still returns 1 at the sender, so only the counters and the copy's content tell this case
// from a real transfer.
TEST(TransferRoundTripTest, AFileTheReceiverHasAlreadyGoesWithoutData) {
  TransferPair pair;
  ASSERT_TRUE(pair.Open());
  pair.sender.StartSending();
  const std::string path = pair.sender.MakeFile("same.bin", Pattern(5000, 1));
  SetWriteTime(path, kSenderTime);
  // The receiver's copy has the size and time; its bytes differ, so a replacement would show.
  const std::string copy = pair.receiver.Downloads() + "/same.bin";
  // Content first, time second: the write would otherwise replace the time that makes the copy
  // match.
  WriteBytes(copy, Pattern(5000, 2));
  SetWriteTime(copy, kSenderTime);

  const TransferRun run = RunTransfer(pair, {path});
  EXPECT_EQ(run.up.files, std::vector<int>{1});
  ASSERT_EQ(run.down.end, 1);
  EXPECT_TRUE(pair.sender.Reported("Upload successful"));
  EXPECT_TRUE(pair.sender.Reported("Using cached copy"));
  // The header went, the reply came, and nothing else: no chunk, no end-of-file notice.
  const uint64_t header = TextFrame(
      pair.sender.app, BuildFileHeader(vqString("same.bin"), 5000, kSenderTime).c_str());
  EXPECT_EQ(run.up.fileSent[0], header);
  EXPECT_EQ(run.up.fileReceived[0], TextFrame(pair.receiver.app, "File up2date"));
  EXPECT_EQ(pair.receiver.Received(), std::vector<std::string>{"same.bin"});
  EXPECT_TRUE(ReadBytes(copy) == Pattern(5000, 2));
  // The last received file is set to the existing copy even though no data came for it.
  EXPECT_EQ(std::string(pair.receiver.app.CopyShared(pair.receiver.app.lastReceivedFile).c_str()),
            copy);
}

// Two watcher threads copy the status records while the transfer runs and count each time a value
// falls below the one read before it.
TEST(TransferRoundTripTest, AReaderUnderTheLockSeesTheCountsOnlyGrow) {
  TransferPair pair;
  ASSERT_TRUE(pair.Open());
  pair.sender.StartSending();
  // 64 MiB, or 16384 chunks of 4096 bytes, keeps the transfer going long enough for the watchers
  // to read in the middle of it.
  const size_t size = size_t{64} << 20;
  const std::string path = pair.sender.MakeFile("big.bin", Pattern(size, 9));

  std::atomic<bool> done{false};
  std::atomic<int> decreases{0};
  std::atomic<int> reads{0};
  // The previous values are local to each watcher, so the two sides are never compared with each
  // other. They start at 0, so the first reading cannot count as a decrease.
  auto watch = [&](TransferSide& side) {
    uint64_t sent = 0, received = 0;
    while (!done.load()) {
      SppftStatus status;
      // With no record to copy there is nothing to compare; the loop tries again and still ends
      // once done is set.
      if (!CopySppftStatus(side.app, 0, &status)) continue;
      if (status.bytesSent < sent || status.bytesReceived < received) ++decreases;
      sent = status.bytesSent;
      received = status.bytesReceived;
      ++reads;
      std::this_thread::yield();
    }
  };
  std::thread watchSender([&] { watch(pair.sender); });
  std::thread watchReceiver([&] { watch(pair.receiver); });
  const TransferRun run = RunTransfer(pair, {path});
  // Both watchers are stopped and joined before the ASSERT below, which returns from the test on
  // failure: destroying a thread that is still joinable ends the whole process.
  done = true;
  watchSender.join();
  watchReceiver.join();

  ASSERT_EQ(run.down.end, 1);
  EXPECT_EQ(decreases.load(), 0);
  // Guards against passing without having watched: zero decreases would mean nothing if the
  // watchers had hardly read. The count is of both together.
  EXPECT_GT(reads.load(), 2);
  SppftStatus up;
  ASSERT_TRUE(CopySppftStatus(pair.sender.app, 0, &up));
  EXPECT_EQ(up.fileSize, size);
  EXPECT_GT(up.bytesSent, size);
  EXPECT_TRUE(ReadBytes(pair.receiver.Downloads() + "/big.bin") == Pattern(size, 9));
}

}  // namespace
