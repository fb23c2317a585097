// The receiver's side of one file (DownloadOneFile: the header's parse and checks, the reply, and
// ReceiveFileChunks) run on a recorded sender, the data fed through a socket pair
// (feed_socket_pair.h).
//
// Input: two bytes (little-endian) giving the length of the header text, the header text, and
// then whatever the sender puts on the connection after it (data blocks, the end-of-file notice,
// or anything else). The file cipher is started for decryption under a fixed key, salt and
// verifier; counter mode has no check per chunk, so every chunk a stream carries reaches the file.
// The downloads folder is a scratch folder of the run. The fuzz target and the test that keeps its
// seeds meaningful share this file.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "feed_socket_pair.h"
#include "fuzz_file.h"
#include "sessions/control/session_socket.h"
#include "sessions/transfer/download_batch.h"
#include "sessions/transfer/transfer_steps.h"

inline constexpr char kReceiverFixedKey[] = "correct horse";

// The file cipher of the fixed key, with a salt and verifier made once from fixed bytes.
struct ReceiverFixedCipher {
  uint8_t salt[16] = {};
  uint8_t verifier[16] = {};
};

inline int ReceiverFixedEntropy(uint8_t* buffer, int length) {
  for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(5 * i + 3);
  return length;
}

inline const ReceiverFixedCipher& FixedFileCipher() {
  static const ReceiverFixedCipher fixed = [] {
    ReceiverFixedCipher made;
    vqCipherStream sender;
    sender.SetEntropySource(ReceiverFixedEntropy);
    sender.mode = 1;
    if (sender.StartEncrypt(vqString(kReceiverFixedKey)) == vqCipherError::kOk) {
      std::copy(sender.salt, sender.salt + 16, made.salt);
      std::copy(sender.verifier, sender.verifier + 16, made.verifier);
    }
    return made;
  }();
  return fixed;
}

// What one run of the receiver gave.
struct ReceiverRun {
  int result = -2;           // DownloadOneFile's, or -2 when the input could not be fed
  uint64_t bytes = 0;        // file bytes received
  size_t filesTaken = 0;     // files the batch holds afterwards (0 or 1)
  vqString path;             // the path DownloadOneFile gave
  std::vector<vqString> saved;  // after a Commit of what was taken: the saved paths
};

// The scratch folder of the runs, with the downloads folder inside it; removed at exit, or by
// the next run when this one ends without destructors.
class ReceiverScratch {
 public:
  ReceiverScratch() {
    root_ = MakeFuzzScratchFolder(std::filesystem::temp_directory_path());
    FuzzCheck(!root_.empty());
    downloads_ = root_ + "/downloads";
    std::error_code ignored;
    std::filesystem::create_directory(downloads_, ignored);
  }
  ~ReceiverScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& Root() const { return root_; }
  const std::string& Downloads() const { return downloads_; }
  // Removes whatever a run left in the downloads folder (a saved file).
  void Empty() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(downloads_, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

 private:
  std::string root_;
  std::string downloads_;
};

// Gives `app` the fixed key and `downloads` as its downloads folder.
inline void ReceiverFixedSetup(AppGlobals& app, const std::string& downloads) {
  app.SetShared(app.sessionKey, kReceiverFixedKey);
  app.encryptionMode = 1;
  app.compressionLevel = 6;
  app.downloadsFolder = downloads.c_str();
}

// Runs DownloadOneFile of `app` (set up by ReceiverFixedSetup) on `input`; with `commit`, what it
// took is then saved (DownloadBatch::Commit) as a proved transfer would save it.
inline ReceiverRun ReceiveRecordedFile(AppGlobals& app, const uint8_t* input, size_t size,
                                       bool commit) {
  ReceiverRun run;
  if (size < 2) return run;
  const size_t headerLength = input[0] | (size_t{input[1]} << 8);
  if (headerLength > size - 2) return run;
  const uint8_t* stream = input + 2 + headerLength;
  const size_t streamSize = size - 2 - headerLength;
  vqString header;
  if (headerLength > 0 &&
      header.Assign(reinterpret_cast<const char*>(input + 2), static_cast<uint32_t>(headerLength)) ==
          0) {
    return run;
  }
  int ends[2];
  if (!FeedSocketPair(stream, streamSize, ends)) return run;

  const ReceiverFixedCipher& fixed = FixedFileCipher();
  app.fileCipher.Reset();
  if (app.fileCipher.StartDecrypt(vqString(kReceiverFixedKey), 1, fixed.salt, fixed.verifier) !=
      vqCipherError::kOk) {
    close(ends[0]);
    close(ends[1]);
    return run;
  }
  PeerSession peer;
  peer.SetAddress("127.0.0.1");
  peer.peerPort = 49153;
  peer.timeoutSeconds = 5;
  peer.AttachConnection(ends[0]);
  SessionSocket socket;
  {
    DownloadBatch batch;  // whatever is not saved goes with it
    run.result = DownloadOneFile(app, 1, socket, peer, header, &run.path, &run.bytes, batch);
    run.filesTaken = batch.FileCount();
    if (commit && run.result == 1) {
      (void)batch.Commit(app, 1, peer);
      run.saved = batch.SavedPaths();
    }
  }
  app.fileCipher.Reset();
  peer.CloseConnection();
  close(ends[1]);
  return run;
}
