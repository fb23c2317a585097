// The data of one file as the sender puts it on the wire: enciphered chunks, each acknowledged by
// the receiver before the next goes, then the end-of-file marker.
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

}  // namespace

int SendFileChunks(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   vqDiskFile& file, const vqString& path, uint64_t size, uint64_t* bytes) {
  uint8_t chunk[kSppftChunkSize];
  while (*bytes < size) {
    const uint64_t left = size - *bytes;
    const uint32_t length = left < kSppftChunkSize ? static_cast<uint32_t>(left) : kSppftChunkSize;
    // Never more than the announced size; a file that shrank since is a read failure, which the
    // error notice below tells the receiver as a short file.
    if (file.Read(chunk, length) != vqDiskFileError::kNone || file.BytesRead() != length) {
      ReportPeer(app, lockFlag, &peer, Joined("Upload failed: ", path.c_str()).c_str(),
                 file.ErrorText());
      return SendSppftNotice(app, lockFlag, socket, peer, kSendErrorFailure) == 1 ? 0 : -1;
    }
    const vqCipherError enciphered = app.fileCipher.EncryptChunk(chunk, length);
    if (enciphered != vqCipherError::kOk) {
      ReportPeer(app, lockFlag, &peer, "Error encrypting file buffer",
                 CipherErrorName(enciphered));
      return SendSppftNotice(app, lockFlag, socket, peer, kSendErrorFailure) == 1 ? 0 : -1;
    }
    const vqSocketError code = SendDataBlock(socket, peer, chunk, length);
    if (code != vqSocketError::kNoError) {
      ReportPeer(app, lockFlag, &peer, Joined("Upload failed: ", path.c_str()).c_str());
      ReportLinkFailure(app, lockFlag, socket, peer, code,
                        vqString("Error sending file data to remote host"));
      return -1;
    }
    *bytes += length;
    RefreshSppftCounters(app, lockFlag, peer);

    vqString status;
    const int answered = ReceiveTransferStatus(app, lockFlag, socket, peer, &status, "upload");
    if (answered < 0) return -1;
    if (answered == 0) {
      ReportPeer(app, lockFlag, &peer, "Upload failed remote host reported error", path.c_str(),
                 status.c_str());
      return 0;
    }
    RefreshSppftCounters(app, lockFlag, peer);
  }
  if (SendSppftNotice(app, lockFlag, socket, peer,
                      "Error sending upload EOF message to remote host") != 1) {
    return -1;
  }
  return 1;
}
