// The data of one file as the sender puts it on the wire: enciphered chunks, each acknowledged by
// the receiver, then the end-of-file marker.
//
// The sender does not wait for each acknowledgement before the next chunk: up to
// AppGlobals::transferSendWindow chunks may be on the way. Chunks leave in batches (up to
// kChunksSentTogether, never past the window), one write each; after each batch the sender takes
// the acknowledgements already here (one receive that does not wait takes all of them), and waits
// only when the window is full; all are taken before the end-of-file marker goes. The bytes on
// the wire are those of lock-step (window 1): a receiver that answers each chunk before it reads
// the next sees no difference, and their 20-byte acknowledgements fit any socket buffer, so
// neither side can block the other.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/app_globals.h"
#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/transfer/transfer_io.h"
#include "sessions/transfer/transfer_messages.h"
#include "sessions/transfer/transfer_status.h"
#include "sessions/transfer/transfer_steps.h"
#include "sessions/transfer/transfer_wire.h"
#include "support/files/disk_file.h"
#include "support/platform/wipe_secret.h"

namespace {

constexpr char kSendErrorFailure[] = "Error sending upload error message to remote host";
// Chunks on the way at most, whatever the setting: their statuses are read into one buffer.
constexpr int kLargestSendWindow = 4096;
// Chunks framed and sent in one write, at most; the file is read as much at a time.
constexpr int kChunksSentTogether = 16;
constexpr size_t kFileReadAhead = size_t{kChunksSentTogether} * kSppftChunkSize;

// The file's bytes, read kFileReadAhead at a time and handed out chunk by chunk. A read that
// stops short (a file that shrank, a failing disk) hands out what it got; the chunk it cannot fill
// is the failure, as when each chunk was read on its own.
class ChunkSource {
 public:
  explicit ChunkSource(vqDiskFile& file) : file_(file), buffer_(kFileReadAhead) {}
  ~ChunkSource() { WipeSecret(buffer_.data(), buffer_.size()); }
  // The next `length` bytes, of the `left` not yet handed out; null when the file cannot give them.
  uint8_t* Next(uint32_t length, uint64_t left) {
    if (used_ == have_ && !failed_) {
      const size_t want = left < buffer_.size() ? static_cast<size_t>(left) : buffer_.size();
      failed_ = file_.Read(buffer_.data(), want) != vqDiskFileError::kNone ||
                file_.BytesRead() != want;
      have_ = file_.BytesRead();
      used_ = 0;
    }
    if (have_ - used_ < length) return nullptr;
    uint8_t* chunk = buffer_.data() + used_;
    used_ += length;
    return chunk;
  }

 private:
  vqDiskFile& file_;
  std::vector<uint8_t> buffer_;
  size_t have_ = 0;
  size_t used_ = 0;
  bool failed_ = false;
};

// Enciphered chunks framed as data blocks, back to back, for one write.
class FramedChunks {
 public:
  FramedChunks() : bytes_(size_t{kChunksSentTogether} * (kBlockHeaderSize + kSppftChunkSize)) {}
  ~FramedChunks() { WipeSecret(bytes_.data(), bytes_.size()); }
  void Clear() {
    length_ = 0;
    count_ = 0;
  }
  // Frames `length` bytes of `chunk` enciphered; nothing is added when the cipher refuses.
  // REQUIRES: Count() < kChunksSentTogether, length <= kSppftChunkSize.
  vqCipherError Add(vqCipherStream& cipher, const uint8_t* chunk, uint32_t length) {
    uint8_t* data = PutDataBlockHeader(bytes_.data() + length_, length);
    std::memcpy(data, chunk, length);
    const vqCipherError enciphered = cipher.EncryptChunk(data, length);
    if (enciphered != vqCipherError::kOk) return enciphered;
    length_ += kBlockHeaderSize + length;
    ++count_;
    return enciphered;
  }
  const uint8_t* Bytes() const { return bytes_.data(); }
  size_t Length() const { return length_; }
  int Count() const { return count_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t length_ = 0;
  int count_ = 0;
};

// The receiver's 20-byte statuses for our chunks, taken as many at a time as have arrived. Never
// more bytes are read than the statuses of the chunks on the way, so nothing behind them is taken.
class AcknowledgementReader {
 public:
  AcknowledgementReader(vqSocket& socket, PeerSession& peer, int window)
      : socket_(socket), peer_(peer), bytes_(static_cast<size_t>(window) * kBlockHeaderSize) {}
  // The next status's slot: 1 taken; 0 none here yet (only without `wait`); -1 the connection
  // failed (`*code` tells why). `inFlight` chunks are unanswered, this one among them.
  int Next(bool wait, int inFlight, uint32_t* slot, vqSocketError* code) {
    while (have_ < kBlockHeaderSize) {
      const size_t room = static_cast<size_t>(inFlight) * kBlockHeaderSize - have_;
      const int timeoutMs = wait ? SocketWaitMilliseconds(peer_.timeoutSeconds.load(),
                                                          peer_.timeoutMicroseconds.load())
                                 : 0;
      const long got =
          socket_.ReceiveAvailable(peer_.socketHandle.load(), bytes_.data() + have_, room,
                                   timeoutMs);
      if (got > 0) {
        have_ += static_cast<size_t>(got);
        continue;
      }
      if (!wait && got < 0 && socket_.LastError() == vqSocketError::kTimedOut) return 0;
      *code = socket_.LastError();
      return -1;
    }
    BlockHeader header;
    std::memcpy(&header, bytes_.data(), kBlockHeaderSize);
    have_ -= kBlockHeaderSize;
    std::memmove(bytes_.data(), bytes_.data() + kBlockHeaderSize, have_);
    peer_.bytesReceived += kBlockHeaderSize;
    if (header.checkWord != kBlockCheckWord) {
      *code = vqSocketError::kBlockSync;
      return -1;
    }
    *slot = header.length.Get();
    return 1;
  }

 private:
  vqSocket& socket_;
  PeerSession& peer_;
  std::vector<uint8_t> bytes_;
  size_t have_ = 0;
};

// One chunk's acknowledgement: 1 taken; 0 the receiver reported a failure (reported here); -1 the
// connection failed; 2 none here yet (only without `wait`).
int TakeAcknowledgement(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                        AcknowledgementReader& reader, bool wait, int inFlight,
                        const vqString& path) {
  uint32_t slot = 0;
  vqSocketError code = vqSocketError::kNoError;
  const int taken = reader.Next(wait, inFlight, &slot, &code);
  if (taken == 0) return 2;
  if (taken < 0) {
    ReportLinkFailure(app, lockFlag, socket, peer, code, vqString("Error receiving upload status"));
    return -1;
  }
  if (slot != kSppftTransferOkSlot) {
    ReportPeer(app, lockFlag, &peer, "Upload failed remote host reported error", path.c_str(),
               kSppftRemoteFailure);
    return 0;
  }
  RefreshSppftCounters(app, lockFlag, peer);
  return 1;
}

}  // namespace

int SendFileChunks(AppGlobals& app, int lockFlag, vqSocket& socket, PeerSession& peer,
                   vqDiskFile& file, const vqString& path, uint64_t size, uint64_t* bytes) {
  const int configured = app.transferSendWindow.load();
  const int window = configured < 1                    ? 1
                     : configured > kLargestSendWindow ? kLargestSendWindow
                                                       : configured;
  int inFlight = 0;  // chunks sent and not yet acknowledged
  // `*bytes` counts a chunk once its answer is taken (or failed to come), as lock-step did; every
  // chunk but the file's last is whole.
  uint64_t sent = *bytes;
  AcknowledgementReader reader(socket, peer, window);
  // Takes acknowledgements: all that are on the way (`all`), or, while the window is full, enough
  // to make room, and besides every one already here. 1, or TakeAcknowledgement's failure.
  auto take = [&](bool all) {
    while (inFlight > 0) {
      const bool wait = all || inFlight >= window;
      const int taken = TakeAcknowledgement(app, lockFlag, socket, peer, reader, wait, inFlight,
                                            path);
      if (taken == 2) return 1;  // none here, and none needed yet
      const uint64_t whole = *bytes + kSppftChunkSize;
      *bytes = whole < sent ? whole : sent;
      --inFlight;
      if (taken != 1) return taken;
    }
    return 1;
  };
  // A failure of this side's own: the chunks on the way are acknowledged first (as under
  // lock-step, where each was), then the error notice tells the receiver of a short file.
  auto refuse = [&]() {
    const int drained = take(true);
    if (drained != 1) return drained;
    return SendSppftNotice(app, lockFlag, socket, peer, kSendErrorFailure) == 1 ? 0 : -1;
  };

  ChunkSource source(file);
  FramedChunks framed;
  while (sent < size) {
    // take(false) left room for at least one chunk.
    const int batch = window - inFlight < kChunksSentTogether ? window - inFlight
                                                              : kChunksSentTogether;
    framed.Clear();
    uint64_t batchEnd = sent;
    bool readFailed = false;
    vqCipherError enciphered = vqCipherError::kOk;
    while (framed.Count() < batch && batchEnd < size) {
      const uint64_t left = size - batchEnd;
      const uint32_t length =
          left < kSppftChunkSize ? static_cast<uint32_t>(left) : kSppftChunkSize;
      // Never more than the announced size; a file that shrank since is a read failure, which
      // the error notice tells the receiver as a short file.
      const uint8_t* chunk = source.Next(length, left);
      if (chunk == nullptr) {
        readFailed = true;
        break;
      }
      enciphered = framed.Add(app.fileCipher, chunk, length);
      if (enciphered != vqCipherError::kOk) break;
      batchEnd += length;
    }
    // The chunks before a failure go out first, as when each chunk went on its own.
    if (framed.Count() > 0) {
      const vqSocketError code = SendDataBlocks(socket, peer, framed.Bytes(), framed.Length());
      if (code != vqSocketError::kNoError) {
        ReportPeer(app, lockFlag, &peer, Joined("Upload failed: ", path.c_str()).c_str());
        ReportLinkFailure(app, lockFlag, socket, peer, code,
                          vqString("Error sending file data to remote host"));
        return -1;
      }
      sent = batchEnd;
      inFlight += framed.Count();
      RefreshSppftCounters(app, lockFlag, peer);
    }
    if (readFailed) {
      ReportPeer(app, lockFlag, &peer, Joined("Upload failed: ", path.c_str()).c_str(),
                 file.ErrorText());
      return refuse();
    }
    if (enciphered != vqCipherError::kOk) {
      ReportPeer(app, lockFlag, &peer, "Error encrypting file buffer",
                 CipherErrorName(enciphered));
      return refuse();
    }
    const int taken = take(false);
    if (taken != 1) return taken;
  }
  const int drained = take(true);
  if (drained != 1) return drained;
  if (SendSppftNotice(app, lockFlag, socket, peer,
                      "Error sending upload EOF message to remote host") != 1) {
    return -1;
  }
  return 1;
}
