/*
 * Runs both ends of a file transfer inside one test process. A side is an AppGlobals set up with
 * the test key and a scratch folder; Open then hands each side one end of a loopback connection,
 * and the sender's file cipher must be started before an upload run. The sender works on its own
 * thread and the receiver on the caller's, because each waits for the other's answers. Bytes per
 * file come from the peer record's counters, read before and after each step. The receiver's end
 * is closed before the sender's thread is joined, so a sender still waiting is let go.
 */
#include "transfer_side_helper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "sessions/control/session_objects.h"
#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_steps.h"
#include "tests/common/loopback_helper.h"
#include "transfer_reference_helper.h"

// The body runs once the members exist, so the app can point at the side's own windows. The
// downloads folder is made here because the scratch folder does not contain it yet, and the
// 20-second timeout bounds a wait on a silent other end.
TransferSide::TransferSide(const char* screenName) {
  app.windows = &windows;
  app.statusOutputEnabled = 1;
  app.SetShared(app.sessionKey, kTestKey);
  app.SetShared(app.screenName, screenName);
  app.encryptionMode = 1;
  app.compressionLevel = 6;
  AttachSessionObjects(app);
  ::mkdir(Downloads().c_str(), 0700);
  app.downloadsFolder = Downloads().c_str();
  Peer().timeoutSeconds = 20;
}

TransferSide::~TransferSide() { Peer().CloseConnection(); }

// Mode 3 applies to the file cipher alone; the app's own encryption mode stays 1. The result of
// the start is dropped, so a failed start is not reported here.
void TransferSide::StartSending(const char* key) {
  app.fileCipher.Reset();
  app.fileCipher.mode = 3;
  (void)app.fileCipher.StartEncrypt(vqString(key != nullptr ? key : kTestKey));
}

std::string TransferSide::MakeFile(const std::string& name,
                                   const std::vector<uint8_t>& bytes) const {
  const std::string path = folder.File(name);
  WriteBytes(path, bytes);
  return path;
}

std::vector<std::string> TransferSide::Received() const { return NamesIn(Downloads()); }

std::vector<std::string> NamesIn(const std::string& path) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    // Everything but the two folder links is kept, hidden names and subfolders included, so a
    // leftover partial file shows up in a comparison of names.
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  // readdir gives names in no fixed order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TransferSide::Reports() const {
  return windows.Texts(RecordingWindows::Kind::kStatusLine);
}

std::vector<std::string> TransferSide::Conversation() const {
  return windows.Texts(RecordingWindows::Kind::kConversation);
}

bool TransferSide::Reported(const std::string& part) const {
  return windows.CountContaining(RecordingWindows::Kind::kStatusLine, part) > 0;
}

bool TransferPair::Open() {
  LoopbackPair loop;
  if (!loop.Open()) return false;
  // The handles are released from the loopback pair because it ends with this function while the
  // connection must live on in the peer records.
  receiver.Peer().AttachConnection(loop.listener.ReleaseAccepted());
  sender.Peer().AttachConnection(loop.client.ReleaseHandle());
  return true;
}

RawTransferPair::~RawTransferPair() { CloseRaw(); }

bool RawTransferPair::Open() {
  LoopbackPair loop;
  if (!loop.Open()) return false;
  side.Peer().AttachConnection(loop.listener.ReleaseAccepted());
  raw = loop.client.ReleaseHandle();
  return true;
}

// The destructor calls this as well, so it runs again after a test that closed the raw end itself,
// and with -1 when Open failed.
void RawTransferPair::CloseRaw() { vqSocket::CloseHandleRef(raw); }

UploadRun RunUpload(TransferSide& side, const std::vector<std::string>& paths) {
  UploadRun run;
  // Shared by the first and last steps: BeginUpload gets it and EndUpload gets the same buffer, so
  // it has to live across all the files.
  uint8_t block[kSppftCertSize];
  AppGlobals& app = side.app;
  run.begin = BeginUpload(app, 1, side.socket, side.Peer(), block);
  if (run.begin != 1) return run;
  for (size_t i = 0; i < paths.size(); ++i) {
    const uint64_t sent = side.Peer().bytesSent, received = side.Peer().bytesReceived;
    const int result = UploadFile(app, 1, side.socket, side.Peer(), vqString(paths[i].c_str()));
    run.files.push_back(result);
    run.fileSent.push_back(side.Peer().bytesSent - sent);
    run.fileReceived.push_back(side.Peer().bytesReceived - received);
    // Leaves before the next-file marker on a failure or after the last path, so exactly one
    // closing marker follows. Three good files give next, next, last; an empty list gives only
    // last.
    if (result != 1 || i + 1 == paths.size()) break;
    run.markers.push_back(
        SendFileMarker(app, 1, side.socket, side.Peer(), kSppftNextFile, "sending next file"));
  }
  run.markers.push_back(
      SendFileMarker(app, 1, side.socket, side.Peer(), kSppftLastFile, "sending last file"));
  run.end = EndUpload(app, 1, side.socket, side.Peer(), block);
  return run;
}

// Follows the sender's markers rather than a known number of files. The end result stays -2 unless
// a marker other than next file arrives, and a failed file stops the loop without reading its
// marker.
DownloadRun RunDownload(TransferSide& side) {
  DownloadRun run;
  AppGlobals& app = side.app;
  DownloadBatch batch;
  run.begin = BeginDownload(app, 1, side.socket, side.Peer());
  if (run.begin != 1) return run;
  for (;;) {
    const uint64_t sent = side.Peer().bytesSent, received = side.Peer().bytesReceived;
    vqString name;
    const int result = DownloadFile(app, 1, side.socket, side.Peer(), batch, &name);
    run.files.push_back(result);
    run.fileSent.push_back(side.Peer().bytesSent - sent);
    run.fileReceived.push_back(side.Peer().bytesReceived - received);
    if (result != 1) break;
    vqString marker;
    const int got =
        ReceiveFileMarker(app, 1, side.socket, side.Peer(), &marker, "receiving next file ack");
    // Recorded before the result is checked, so after a failed read the list still has an entry
    // for it.
    run.markers.push_back(marker.c_str());
    if (got != 1) break;
    if (marker.Compare(kSppftNextFile) == 0) continue;
    run.end = EndDownload(app, 1, side.socket, side.Peer(), batch);
    break;
  }
  // Copied out while the batch still exists, since it ends with this function. A failed
  // BeginDownload returns earlier and leaves the count at 0.
  run.fileCount = batch.FileCount();
  for (const vqString& path : batch.SavedPaths()) run.saved.push_back(path.c_str());
  return run;
}

// The two threads write different members of the result, so they need no lock; the join makes the
// sender's half complete before it is returned.
TransferRun RunTransfer(TransferPair& pair, const std::vector<std::string>& paths) {
  TransferRun run;
  std::thread sender([&] { run.up = RunUpload(pair.sender, paths); });
  run.down = RunDownload(pair.receiver);
  pair.receiver.Peer().CloseConnection();
  sender.join();
  return run;
}

// The path list is converted before the thread starts and outlives it because of the join. The
// sender's own result is not kept; the receiver's outcome stands for the run.
DownloadOutcome RunSequences(TransferPair& pair, const std::vector<std::string>& paths) {
  std::vector<vqString> files;
  for (const std::string& path : paths) files.emplace_back(path.c_str());
  std::thread sender([&] {
    RunUploadSequence(pair.sender.app, pair.sender.socket, pair.sender.Peer(), files,
                      UploadRunner::kProcessThread);
  });
  const DownloadOutcome outcome =
      RunDownloadSequence(pair.receiver.app, pair.receiver.socket, pair.receiver.Peer());
  pair.receiver.Peer().CloseConnection();
  sender.join();
  return outcome;
}

void SetWriteTime(const std::string& path, int64_t time) {
  // Access time first, write time second, both with zero nanoseconds so that comparing whole
  // seconds is exact.
  struct timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

int64_t WriteTimeOf(const std::string& path) {
  struct stat status;
  // A missing file gives -1, which cannot be mistaken for a time the tests set.
  return ::stat(path.c_str(), &status) == 0 ? status.st_mtim.tv_sec : -1;
}

// A xorshift generator, keeping the low byte of each state. The same seed gives the same bytes on
// every run, and a shorter pattern is the start of a longer one: Pattern(10, 1) is the first ten
// bytes of Pattern(5000, 1). A seed equal to the constant would make the state 0, which the shifts
// never leave, so every byte would be 0.
std::vector<uint8_t> Pattern(size_t length, unsigned seed) {
  std::vector<uint8_t> bytes(length);
  uint32_t state = 2463534242u ^ seed;
  for (uint8_t& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<uint8_t>(state);
  }
  return bytes;
}
