// The receiver's side of a file's data. The socket reads ahead, so the chunks already here cost
// no system call each; their deciphered bytes are gathered and written together, and their
// statuses leave together, just before this side would wait for more. The bytes on the wire are
// those of lock-step: every chunk is answered, in order, and every answer has left before the
// receiver waits, so a sender whose window is full is never kept waiting by this side.
#include "sessions/transfer/download_chunks.h"

#include <vector>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/transfer/transfer_io.h"
#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_wire.h"
#include "support/files/disk_file.h"
#include "support/platform/wipe_secret.h"

namespace {

// How much of the stream the socket takes at once, and how many chunks are written together.
constexpr size_t kReadAhead = size_t{64} * 1024;
constexpr size_t kChunksWrittenTogether = 16;

// Deciphered chunks not yet written, and the statuses owed for them. Flush writes them and then
// sends their statuses; a write that fails is answered with one failure status instead.
class ReceivedChunks {
 public:
  ReceivedChunks(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                 vqDiskFile& file, const vqString& failure)
      : app_(app), lockFlag_(lockFlag), socket_(socket), peer_(peer), file_(file),
        failure_(failure), bytes_(kChunksWrittenTogether * kSppftChunkSize) {}
  ~ReceivedChunks() { WipeSecret(bytes_.data(), bytes_.size()); }

  // Room for the next chunk's bytes; call Flush first when Full.
  uint8_t* Room() { return bytes_.data() + used_; }
  bool Full() const { return bytes_.size() - used_ < kSppftChunkSize; }
  void Add(uint32_t length) {
    used_ += length;
    ++owed_;
  }
  uint64_t Pending() const { return used_; }

  // True when every chunk gathered is written and answered; false when the write or the answer
  // failed (reported, and a failed write answered).
  bool Flush() {
    if (owed_ == 0) return true;
    if (file_.Write(bytes_.data(), used_) != vqDiskFileError::kNone) {
      ReportPeer(app_, lockFlag_, &peer_, failure_.c_str(), kSppftWriteError);
      SendTransferOk(app_, lockFlag_, socket_, peer_, kSppftWriteError, "download");
      return false;
    }
    const int owed = owed_;
    used_ = 0;
    owed_ = 0;
    const vqSocketError code =
        SendStatusHeaders(socket_, peer_, kSppftTransferOkSlot, owed);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app_, lockFlag_, socket_, peer_, code,
                        vqString("Error sending download status"));
      return false;
    }
    RefreshSppftCounters(app_, lockFlag_, peer_);
    return true;
  }

 private:
  AppGlobals& app_;
  int lockFlag_;
  vqSocket& socket_;
  PeerSession& peer_;
  vqDiskFile& file_;
  const vqString& failure_;
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
  int owed_ = 0;
};

// The socket reads ahead while the chunks come. Bytes it took beyond them (the sender's next
// message) stay for the next reader, unless the stream is out of step.
class ReadAheadScope {
 public:
  ReadAheadScope(vqSocket& socket, int handle) : socket_(socket) {
    socket_.BeginReadAhead(handle, kReadAhead);
  }
  ~ReadAheadScope() {
    if (inStep_) {
      socket_.EndReadAhead();
    } else {
      socket_.DropReadAhead();
    }
  }
  int Result(int result) {
    inStep_ = result >= 0;
    return result;
  }

 private:
  vqSocket& socket_;
  bool inStep_ = false;
};

}  // namespace

int ReceiveFileChunks(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                      vqDiskFile& file, const vqString& path, uint64_t size, uint64_t* bytes) {
  const vqString failure = Joined("Error downloading ", path.c_str());
  const int handle = peer.socketHandle.load();
  ReadAheadScope readAhead(socket, handle);
  ReceivedChunks received(app, lockFlag, socket, peer, file, failure);
  // Writes and answers what is gathered; `*bytes` counts what is written.
  auto flush = [&]() {
    const uint64_t pending = received.Pending();
    if (!received.Flush()) return false;
    *bytes += pending;
    return true;
  };
  for (;;) {
    // The next chunk, as an honest sender sends it, is not all here: answer what was gathered
    // before this side waits, or the sender may wait for the answers.
    const uint64_t left = size - *bytes - received.Pending();
    const uint64_t nextChunk = left < kSppftChunkSize ? left : kSppftChunkSize;
    if ((received.Full() || socket.BytesAhead(handle) < kBlockHeaderSize + nextChunk) &&
        !flush()) {
      return readAhead.Result(-1);
    }
    BlockHeader header;
    vqSocketError code = ReceiveHeaderOf(socket, peer, &header);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app, lockFlag, socket, peer, code, failure);
      return readAhead.Result(-1);
    }
    const uint32_t length = header.length.Get();
    // Whatever this block is, the chunks before it are answered first, as under lock-step.
    if ((length == 0 || length > kSppftChunkSize || length > left) && !flush()) {
      return readAhead.Result(-1);
    }
    if (length == 0) {  // the end-of-file marker, or the sender's error notice
      if (*bytes == size) return readAhead.Result(1);
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "File check sum error");
      return readAhead.Result(0);
    }
    if (length > kSppftChunkSize || length > left) {
      // Nothing of it is read: the stream is out of step from here on.
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "Bad file data block size");
      SendTransferOk(app, lockFlag, socket, peer, "Bad file data block size", "download");
      return readAhead.Result(-1);
    }
    uint8_t* chunk = received.Room();
    code = ReceiveDataOf(socket, peer, header, chunk, kSppftChunkSize);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app, lockFlag, socket, peer, code, failure);
      return readAhead.Result(-1);
    }
    RefreshSppftCounters(app, lockFlag, peer);
    const vqCipherError deciphered = app.fileCipher.DecryptChunk(chunk, length);
    if (deciphered != vqCipherError::kOk) {
      // The chunks before it are written and answered, this one refused.
      if (!flush()) return readAhead.Result(-1);
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "Error decrypting file buffer",
                 CipherErrorName(deciphered));
      SendTransferOk(app, lockFlag, socket, peer, kSppftDecryptError, "download");
      return readAhead.Result(-1);
    }
    received.Add(length);
  }
}
