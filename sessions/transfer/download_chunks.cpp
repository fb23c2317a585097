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

enum class Flushed { kAnswered, kRefused, kLinkFailed };

// The sender's end-of-file notice: a status header (its own kind) with slot 0. A block of another
// kind is no notice, whatever its length slot says.
bool IsEndOfFileNotice(const BlockHeader& header) {
  return header.kind.Get() == kSppftStatusKind && header.length.Get() == kSppftFailureSlot;
}

// A data block that can carry the next chunk of a file with `left` bytes still to come.
bool IsChunkOf(const BlockHeader& header, uint64_t left) {
  const uint32_t length = header.length.Get();
  return header.kind.Get() == kBlockKindData && length > 0 && length <= kSppftChunkSize &&
         length <= left;
}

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

  // Writes every chunk gathered and answers them. kRefused: the disk refused the bytes (reported,
  // and answered with one failure status); kLinkFailed: an answer did not go out (reported).
  Flushed Flush() {
    if (owed_ == 0) return Flushed::kAnswered;
    if (file_.Write(bytes_.data(), used_) != vqDiskFileError::kNone) {
      const char* reason = file_.WriteFoundNoSpace() ? kSppftNoSpace : kSppftWriteError;
      ReportPeer(app_, lockFlag_, &peer_, failure_.c_str(), reason);
      return SendTransferOk(app_, lockFlag_, socket_, peer_, reason, "download") == 1
                 ? Flushed::kRefused
                 : Flushed::kLinkFailed;
    }
    const int owed = owed_;
    used_ = 0;
    owed_ = 0;
    const vqSocketError code =
        SendStatusHeaders(socket_, peer_, kSppftTransferOkSlot, owed);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app_, lockFlag_, socket_, peer_, code,
                        vqString("Error sending download status"));
      return Flushed::kLinkFailed;
    }
    RefreshSppftCounters(app_, lockFlag_, peer_);
    return Flushed::kAnswered;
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

// After a chunk refused for a write the disk would not take, the sender stops at that chunk's
// status, but chunks it sent before reading it may still be on the way (up to its window), and
// then comes its marker. Those chunks are read, deciphered (the closing block's MAC covers them)
// and dropped, up to the `left` bytes the header announced; the first block that cannot be such a
// chunk is the marker, put back for the sequence to read. A sender's end-of-file notice there is
// taken as the end of the data. 0 in step; -1 the connection failed or a chunk could not be
// deciphered (reported).
int SkipRestOfFile(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   const vqString& failure, uint64_t left) {
  std::vector<uint8_t> chunk(kSppftChunkSize);
  for (;;) {
    BlockHeader header;
    vqSocketError code = ReceiveHeaderOf(socket, peer, &header);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app, lockFlag, socket, peer, code, failure);
      return -1;
    }
    if (IsEndOfFileNotice(header)) return 0;
    if (!IsChunkOf(header, left)) {
      socket.PutBack(peer.socketHandle.load(), &header, kBlockHeaderSize);
      peer.bytesReceived -= kBlockHeaderSize;  // counted when it is read again
      return 0;
    }
    code = ReceiveDataOf(socket, peer, header, chunk.data(), kSppftChunkSize);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app, lockFlag, socket, peer, code, failure);
      return -1;
    }
    RefreshSppftCounters(app, lockFlag, peer);
    const uint32_t length = header.length.Get();
    const vqCipherError deciphered = app.fileCipher.DecryptChunk(chunk.data(), length);
    WipeSecret(chunk.data(), length);
    if (deciphered != vqCipherError::kOk) {
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "Error decrypting file buffer",
                 CipherErrorName(deciphered));
      return -1;
    }
    left -= length;
  }
}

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
    const Flushed flushed = received.Flush();
    if (flushed == Flushed::kAnswered) *bytes += pending;
    return flushed;
  };
  // The end after a flush that did not answer its chunks: a write the disk refused leaves the
  // file short, with the sides in step once the rest of its data (`left` bytes not yet taken) is
  // skipped; an answer that did not go out leaves them out of step.
  auto endAfter = [&](Flushed flushed, uint64_t left) {
    return readAhead.Result(flushed == Flushed::kRefused
                                ? SkipRestOfFile(app, lockFlag, socket, peer, failure, left)
                                : -1);
  };
  for (;;) {
    // The next chunk, as an honest sender sends it, is not all here: answer what was gathered
    // before this side waits, or the sender may wait for the answers.
    const uint64_t left = size - *bytes - received.Pending();
    const uint64_t nextChunk = left < kSppftChunkSize ? left : kSppftChunkSize;
    if (received.Full() || socket.BytesAhead(handle) < kBlockHeaderSize + nextChunk) {
      const Flushed flushed = flush();
      if (flushed != Flushed::kAnswered) return endAfter(flushed, left);
    }
    BlockHeader header;
    vqSocketError code = ReceiveHeaderOf(socket, peer, &header);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app, lockFlag, socket, peer, code, failure);
      return readAhead.Result(-1);
    }
    const bool isChunk = IsChunkOf(header, left);
    // Whatever this block is, the chunks before it are answered first, as under lock-step.
    if (!isChunk) {
      const Flushed flushed = flush();
      if (flushed == Flushed::kRefused) {
        // The skip judges this block again.
        socket.PutBack(handle, &header, kBlockHeaderSize);
        peer.bytesReceived -= kBlockHeaderSize;
      }
      if (flushed != Flushed::kAnswered) return endAfter(flushed, left);
    }
    if (IsEndOfFileNotice(header)) {  // the end-of-file marker, or the sender's error notice
      if (*bytes == size) return readAhead.Result(1);
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "File check sum error");
      return readAhead.Result(0);
    }
    if (!isChunk) {
      // Nothing of it is read: the stream is out of step from here on.
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "Bad file data block size");
      SendTransferOk(app, lockFlag, socket, peer, "Bad file data block size", "download");
      return readAhead.Result(-1);
    }
    const uint32_t length = header.length.Get();
    uint8_t* chunk = received.Room();
    code = ReceiveDataOf(socket, peer, header, chunk, kSppftChunkSize);
    if (code != vqSocketError::kNoError) {
      ReportLinkFailure(app, lockFlag, socket, peer, code, failure);
      return readAhead.Result(-1);
    }
    RefreshSppftCounters(app, lockFlag, peer);
    const vqCipherError deciphered = app.fileCipher.DecryptChunk(chunk, length);
    if (deciphered != vqCipherError::kOk) {
      // The chunks before it are written and answered, this one refused: the cipher's stream
      // cannot go on, and neither can the transfer.
      if (flush() != Flushed::kAnswered) return readAhead.Result(-1);
      ReportPeer(app, lockFlag, &peer, failure.c_str(), "Error decrypting file buffer",
                 CipherErrorName(deciphered));
      SendTransferOk(app, lockFlag, socket, peer, kSppftDecryptError, "download");
      return readAhead.Result(-1);
    }
    received.Add(length);
  }
}
