// The sender's chunk loop with several chunks on the way: the bytes it sends are those of
// lock-step (window 1), whatever the receiver's pace, and a receiver's failure ends the file as
// under lock-step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sessions/transfer/transfer_steps.h"
#include "support/files/disk_file.h"
#include "tests/common/crypto_reference.h"
#include "tests/common/file_call_counter.h"
#include "transfer_reference_helper.h"
#include "transfer_side_helper.h"

namespace {

struct ChunkRun {
  int result = -99;
  uint64_t bytes = 0;
  std::vector<Bytes> frames;  // every frame the receiver read: header and payload
  bool failureReported = false;
};

// Sends `data` with SendFileChunks and `window` to a raw receiver that acknowledges each chunk
// as it reads it, after `ackDelayMs`; chunk `failAt` (counted from 1) gets a failure status, after
// which the receiver only reads on.
ChunkRun RunChunks(const Bytes& data, int window, int failAt = 0, int ackDelayMs = 0) {
  ChunkRun run;
  RawTransferPair pair;
  if (!pair.Open()) return run;
  TransferSide& side = pair.side;
  side.app.transferSendWindow = window;
  side.app.fileCipher.Reset();
  side.app.fileCipher.mode = 3;
  side.app.fileCipher.SetEntropySource(FixedEntropy);
  if (side.app.fileCipher.StartEncrypt(vqString(kTestKey)) != vqCipherError::kOk) return run;
  const std::string path = side.MakeFile("data.bin", data);
  vqDiskFile file;
  if (file.Open(path.c_str(), kDiskFileRead) != vqDiskFileError::kNone) return run;

  std::atomic<bool> done{false};
  std::thread sender([&] {
    run.result = SendFileChunks(side.app, 1, side.socket, side.Peer(), file, vqString(path.c_str()),
                                data.size(), &run.bytes);
    done = true;
  });
  RawEnd raw(pair.raw, 2000);
  int chunks = 0;
  bool failed = false;
  for (;;) {
    RawEnd::Frame frame;
    Bytes payload;
    if (!raw.ReadFrame(&frame, &payload)) {
      if (done) break;
      continue;
    }
    Bytes whole = frame.raw;
    whole.insert(whole.end(), payload.begin(), payload.end());
    run.frames.push_back(whole);
    if (frame.kind != kRefDataKind) break;  // the end-of-file notice
    if (failed) continue;
    ++chunks;
    if (ackDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ackDelayMs));
    if (chunks == failAt) {
      failed = raw.SendStatus(0);
    } else {
      raw.SendStatus(kRefTransferOkSlot);
    }
  }
  sender.join();
  run.failureReported = side.Reported("Upload failed remote host reported error");
  return run;
}

TEST(PipelinedSenderTest, SendsTheLockStepBytes) {
  const Bytes data = Pattern(100 * 4096 + 123, 5);
  const ChunkRun lockStep = RunChunks(data, 1);
  ASSERT_EQ(lockStep.result, 1);
  EXPECT_EQ(lockStep.bytes, data.size());
  ASSERT_EQ(lockStep.frames.size(), 102u);  // 101 chunks and the end-of-file notice
  for (int window : {2, 256}) {
    const ChunkRun piped = RunChunks(data, window);
    EXPECT_EQ(piped.result, 1) << window;
    EXPECT_EQ(piped.bytes, data.size()) << window;
    EXPECT_TRUE(piped.frames == lockStep.frames) << window;
  }
  // A slow acknowledger changes nothing either.
  const ChunkRun slow = RunChunks(data, 256, 0, 2);
  EXPECT_EQ(slow.result, 1);
  EXPECT_TRUE(slow.frames == lockStep.frames);
}

TEST(PipelinedSenderTest, AFailedChunkFailsTheFileAsUnderLockStep) {
  const Bytes data = Pattern(100 * 4096, 6);
  for (int window : {1, 256}) {
    const ChunkRun run = RunChunks(data, window, 3);
    EXPECT_EQ(run.result, 0) << window;
    EXPECT_TRUE(run.failureReported) << window;
    ASSERT_GE(run.frames.size(), 3u) << window;
    // No end-of-file notice follows a refused chunk.
    for (const Bytes& frame : run.frames) {
      EXPECT_EQ(frame.size() > 20, true) << window;
    }
  }
}

// The file is read many chunks at a time, not one read per chunk; the bytes sent stay those of
// lock-step.
TEST(PipelinedSenderTest, ReadsTheFileManyChunksAtATime) {
  const Bytes data = Pattern(100 * 4096 + 123, 7);
  const ChunkRun lockStep = RunChunks(data, 1);
  FileCallCounter counter;
  const ChunkRun piped = RunChunks(data, 256);
  EXPECT_EQ(piped.result, 1);
  EXPECT_TRUE(piped.frames == lockStep.frames);
  EXPECT_LE(FileCallCounter::reads.load(), 8);  // 101 chunks in 64 KiB reads
}

}  // namespace
