// The data of one file as the sender puts it on the wire: enciphered chunks, each acknowledged by
// the receiver, then the end-of-file marker.
//
// The sender does not wait for each acknowledgement before the next chunk: up to
// AppGlobals::transferSendWindow chunks may be on the way. After each chunk it takes the
// acknowledgements already here without waiting, and waits only when the window is full; all are
// taken before the end-of-file marker goes. The bytes on the wire are those of lock-step (window
// 1): a receiver that answers each chunk before it reads the next sees no difference, and their
// 20-byte acknowledgements fit any socket buffer, so neither side can block the other.
#include <cstdint>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/transfer/transfer_io.h"
#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_steps.h"
#include "support/files/disk_file.h"

namespace {

constexpr char kSendErrorFailure[] = "Error sending upload error message to remote host";

// One chunk's acknowledgement: 1 taken; 0 the receiver reported a failure (reported here); -1 the
// connection failed.
int TakeAcknowledgement(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                        const vqString& path) {
  vqString status;
  const int answered = ReceiveTransferStatus(app, lockFlag, socket, peer, &status, "upload");
  if (answered < 0) return -1;
  if (answered == 0) {
    ReportPeer(app, lockFlag, &peer, "Upload failed remote host reported error", path.c_str(),
               status.c_str());
    return 0;
  }
  RefreshSppftCounters(app, lockFlag, peer);
  return 1;
}

// True when an acknowledgement (or part of one) has arrived: taking it will not wait long.
bool AcknowledgementWaiting(vqSocket& socket, const PeerSession& peer) {
  return socket.WaitReadable(peer.secondSocketHandle.load(), 0, 0) == 1;
}

}  // namespace

int SendFileChunks(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   vqDiskFile& file, const vqString& path, uint64_t size, uint64_t* bytes) {
  const int configured = app.transferSendWindow.load();
  const int window = configured < 1 ? 1 : configured;
  int inFlight = 0;  // chunks sent and not yet acknowledged
  // `*bytes` counts a chunk once its answer is taken (or failed to come), as lock-step did; every
  // chunk but the file's last is whole.
  uint64_t sent = *bytes;
  auto answered = [&] {
    const uint64_t whole = *bytes + kSppftChunkSize;
    *bytes = whole < sent ? whole : sent;
    --inFlight;
  };
  // Takes acknowledgements while `more` says so; 1, or TakeAcknowledgement's failure.
  auto take = [&](auto more) {
    while (inFlight > 0 && more()) {
      const int taken = TakeAcknowledgement(app, lockFlag, socket, peer, path);
      answered();
      if (taken != 1) return taken;
    }
    return 1;
  };
  // A failure of this side's own: the chunks on the way are acknowledged first (as under
  // lock-step, where each was), then the error notice tells the receiver of a short file.
  auto refuse = [&]() {
    const int drained = take([] { return true; });
    if (drained != 1) return drained;
    return SendSppftNotice(app, lockFlag, socket, peer, kSendErrorFailure) == 1 ? 0 : -1;
  };

  uint8_t chunk[kSppftChunkSize];
  while (sent < size) {
    const uint64_t left = size - sent;
    const uint32_t length = left < kSppftChunkSize ? static_cast<uint32_t>(left) : kSppftChunkSize;
    // Never more than the announced size; a file that shrank since is a read failure, which the
    // error notice tells the receiver as a short file.
    if (file.Read(chunk, length) != vqDiskFileError::kNone || file.BytesRead() != length) {
      ReportPeer(app, lockFlag, &peer, Joined("Upload failed: ", path.c_str()).c_str(),
                 file.ErrorText());
      return refuse();
    }
    const vqCipherError enciphered = app.fileCipher.EncryptChunk(chunk, length);
    if (enciphered != vqCipherError::kOk) {
      ReportPeer(app, lockFlag, &peer, "Error encrypting file buffer",
                 CipherErrorName(enciphered));
      return refuse();
    }
    const vqSocketError code = SendDataBlock(socket, peer, chunk, length);
    if (code != vqSocketError::kNoError) {
      ReportPeer(app, lockFlag, &peer, Joined("Upload failed: ", path.c_str()).c_str());
      ReportLinkFailure(app, lockFlag, socket, peer, code,
                        vqString("Error sending file data to remote host"));
      return -1;
    }
    sent += length;
    ++inFlight;
    RefreshSppftCounters(app, lockFlag, peer);

    const int taken =
        take([&] { return inFlight >= window || AcknowledgementWaiting(socket, peer); });
    if (taken != 1) return taken;
  }
  const int drained = take([] { return true; });
  if (drained != 1) return drained;
  if (SendSppftNotice(app, lockFlag, socket, peer,
                      "Error sending upload EOF message to remote host") != 1) {
    return -1;
  }
  return 1;
}
