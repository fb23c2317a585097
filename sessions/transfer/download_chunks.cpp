#include "sessions/transfer/download_chunks.h"

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/transfer/transfer_io.h"
#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_wire.h"
#include "support/files/disk_file.h"

int ReceiveFileChunks(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                      vqDiskFile& file, const vqString& path, uint64_t size, uint64_t* bytes) {
  const vqString failure = Joined("Error downloading ", path.c_str());
  uint8_t chunk[kSppftChunkSize];
  for (;;) {
    BlockHeader header;
    vqSocketError code = ReceiveHeaderOf(socket, peer, &header);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app, lockFlag, socket, peer, code, failure);
      return -1;
    }
    const uint32_t length = header.length.Get();
    if (length == 0) {  // the end-of-file marker, or the sender's error notice
      if (*bytes == size) return 1;
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "File check sum error");
      return 0;
    }
    if (length > kSppftChunkSize || length > size - *bytes) {
      // Nothing of it is read: the stream is out of step from here on.
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "Bad file data block size");
      SendTransferOk(app, lockFlag, socket, peer, "Bad file data block size", "download");
      return -1;
    }
    code = ReceiveDataOf(socket, peer, header, chunk, sizeof chunk);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app, lockFlag, socket, peer, code, failure);
      return -1;
    }
    RefreshSppftCounters(app, lockFlag, peer);
    const vqCipherError deciphered = app.fileCipher.DecryptChunk(chunk, length);
    if (deciphered != vqCipherError::kOk) {
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "Error decrypting file buffer",
                 CipherErrorName(deciphered));
      SendTransferOk(app, lockFlag, socket, peer, kSppftDecryptError, "download");
      return -1;
    }
    if (file.Write(chunk, length) != vqDiskFileError::kNone) {
      ReportPeer(app, lockFlag, &peer, failure.c_str(), kSppftWriteError);
      SendTransferOk(app, lockFlag, socket, peer, kSppftWriteError, "download");
      return -1;
    }
    *bytes += length;
    if (SendTransferOk(app, lockFlag, socket, peer, kSppftTransferOk, "download") != 1) return -1;
    RefreshSppftCounters(app, lockFlag, peer);
  }
}
