// Ends of a file transfer for the tests: an AppGlobals with recorded windows, the test key
// (mode 1), its session objects (for the status record), a scratch folder holding the downloads folder and
// the files to send, and a transfer peer record holding one end of a connection over 127.0.0.1.
// The other end is a second side or a raw end the test plays with the reference peer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "sessions/control/session_socket.h"
#include "sessions/transfer/download_batch.h"
#include "sessions/transfer/transfer_sequences.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"

class TransferSide {
 public:
  explicit TransferSide(const char* screenName);
  ~TransferSide();
  TransferSide(const TransferSide&) = delete;
  TransferSide& operator=(const TransferSide&) = delete;

  PeerSession& Peer() { return app.transferPeer; }
  // Starts the file cipher for encryption with `key` (the session key unless given), as the send
  // dialog does before a transfer.
  void StartSending(const char* key = nullptr);

  std::string Downloads() const { return folder.File("downloads"); }
  // Writes a file to send (in the scratch folder, outside the downloads folder); returns its path.
  std::string MakeFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  // The names in the downloads folder, sorted (empty when it is missing).
  std::vector<std::string> Received() const;

  std::vector<std::string> Reports() const;
  bool Reported(const std::string& part) const;
  // The conversation lines, in order.
  std::vector<std::string> Conversation() const;

  RecordingWindows windows;  // outlives `app`, which reports through it
  AppGlobals app;
  SessionSocket socket;  // borrows the peer record's handle
  ScratchFolder folder;
};

// Two sides connected to each other.
struct TransferPair {
  TransferPair() : sender("sender"), receiver("receiver") {}
  bool Open();
  TransferSide sender;
  TransferSide receiver;
};

// A side and the raw other end of its connection.
struct RawTransferPair {
  RawTransferPair() : side("alice") {}
  ~RawTransferPair();
  bool Open();
  void CloseRaw();
  TransferSide side;
  int raw = -1;
};

// What the sender's steps gave, in the order of the sending sequence: the cert, each file, the
// markers, the ecert.
struct UploadRun {
  int begin = 0;
  std::vector<int> files;
  // The bytes each file's step added to the peer record's counters.
  std::vector<uint64_t> fileSent;
  std::vector<uint64_t> fileReceived;
  std::vector<int> markers;
  int end = 0;
};
// BeginUpload, each file with "Sending next file" between them, "Sending last file" (also after
// a failed file), EndUpload. The file cipher must be started.
UploadRun RunUpload(TransferSide& side, const std::vector<std::string>& paths);

// What the receiver's steps gave.
struct DownloadRun {
  int begin = 0;
  std::vector<int> files;
  std::vector<uint64_t> fileSent;
  std::vector<uint64_t> fileReceived;
  std::vector<std::string> markers;
  int end = -2;  // not reached
  std::vector<std::string> saved;
  size_t fileCount = 0;
};
// The receiver's steps one by one, to see what each gave: BeginDownload, then DownloadFile and
// ReceiveFileMarker until the last marker, then EndDownload. The first file that is not received
// ends the run (and its batch); how the program's sequence goes on after a refusal is tested on
// RunDownloadSequence itself.
DownloadRun RunDownload(TransferSide& side);

// Both step runs at once: the sender's on a thread of its own, the receiver's on the caller's.
// The receiver's end is closed once its run is over, so that a sender still waiting stops.
struct TransferRun {
  UploadRun up;
  DownloadRun down;
};
TransferRun RunTransfer(TransferPair& pair, const std::vector<std::string>& paths);

// The program's own sequences at both ends: RunUploadSequence (as the process thread runs it) on
// a thread of its own, RunDownloadSequence on the caller's; the receiver's end is closed once its
// sequence is over. What the receiver's sequence gave.
DownloadOutcome RunSequences(TransferPair& pair, const std::vector<std::string>& paths);

// Sets a file's access and write times (seconds since 1970), and reads its write time.
void SetWriteTime(const std::string& path, int64_t time);
int64_t WriteTimeOf(const std::string& path);

// The names in `folder`, sorted (empty when it is missing).
std::vector<std::string> NamesIn(const std::string& folder);

// `length` bytes of a fixed pattern that differs from file to file with `seed`.
std::vector<uint8_t> Pattern(size_t length, unsigned seed = 1);
