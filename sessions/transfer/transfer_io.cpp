/*
 * Wraps the socket calls of a transfer so that each uses the peer record's handle, adds to its
 * byte counters only after success, and hands a failure code back without reporting it. Sends hold
 * the record's sendMutex over the whole write, so two senders cannot mix their bytes; receives
 * take no lock here. Callers pass a returned code on to ReportLinkFailure, which holds the
 * cancellation check. Two small text helpers serve the callers' comparisons and report texts.
 */
#include "sessions/transfer/transfer_io.h"

#include <cstring>

#include "app/peer_session.h"
#include "app/report.h"
#include "sessions/transfer/transfer_wire.h"
#include "support/threads/cancellation.h"
#include "support/threads/mutex_lock.h"

void ReportLinkFailure(AppGlobals& app, int lockFlag, vqSocket& socket, const PeerSession& peer,
                       vqSocketError code, const vqString& text) {
  // Tested before SetLastError, so a cancelled worker leaves the socket's last error as it was.
  if (CurrentThreadCancelRequested()) return;
  // A failure that carries no code is stored as kInvalidCode, so the report never gives "no error"
  // as its reason.
  socket.SetLastError(code == vqSocketError::kNoError ? vqSocketError::kInvalidCode : code);
  ReportPeerSocketError(app, lockFlag, socket, &peer, text.c_str(), 1);
}

namespace {

// Sends `length` bytes already framed, whole, under the peer's sendMutex; counts them.
vqSocketError SendFramed(vqSocket& socket, PeerSession& peer, const void* bytes, size_t length) {
  vqMutexLock hold(peer.sendMutex);
  if (!hold.Held()) return vqSocketError::kTransmitFailed;  // a cancelled worker
  if (socket.Send(peer.socketHandle.load(), bytes, length) < 0) {
    return vqSocketError::kTransmitFailed;
  }
  // Still under the lock, and only after Send succeeded: a failed send adds nothing.
  peer.bytesSent += length;
  return vqSocketError::kNoError;
}

}  // namespace

uint8_t* PutDataBlockHeader(uint8_t* out, uint32_t length) {
  const BlockHeader header = vqSocket::MakeBlockHeader(kBlockKindData, length);
  // Copied from a local, so `out` needs no alignment, only room for kBlockHeaderSize bytes.
  std::memcpy(out, &header, kBlockHeaderSize);
  return out + kBlockHeaderSize;
}

vqSocketError SendStatusHeaders(vqSocket& socket, PeerSession& peer, uint32_t slot, int count) {
  constexpr int kHeadersAtOnce = 64;
  BlockHeader headers[kHeadersAtOnce];
  // No later write is larger than the first, so the headers built here serve them all. A count of
  // 150 goes out as 64, 64 and 22 headers; zero or less sends nothing and returns kNoError.
  const int filled = count < kHeadersAtOnce ? count : kHeadersAtOnce;
  for (int i = 0; i < filled; ++i) headers[i] = vqSocket::MakeBlockHeader(kSppftStatusKind, slot);
  while (count > 0) {
    const int now = count < kHeadersAtOnce ? count : kHeadersAtOnce;
    // The lock is taken anew for each write, so another sender's block can fall between two
    // batches, but only at a header boundary.
    const vqSocketError code =
        SendFramed(socket, peer, headers, static_cast<size_t>(now) * kBlockHeaderSize);
    if (code != vqSocketError::kNoError) return code;
    count -= now;
  }
  return vqSocketError::kNoError;
}

vqSocketError SendDataBlocks(vqSocket& socket, PeerSession& peer, const uint8_t* blocks,
                             size_t length) {
  return SendFramed(socket, peer, blocks, length);
}

vqSocketError SendStatusHeader(vqSocket& socket, PeerSession& peer, uint32_t slot) {
  return SendStatusHeaders(socket, peer, slot, 1);
}

vqSocketError SendDataBlock(vqSocket& socket, PeerSession& peer, const uint8_t* data,
                            uint32_t length) {
  vqMutexLock hold(peer.sendMutex);
  if (!hold.Held()) return vqSocketError::kTransmitFailed;
  const vqSocketError code = socket.SendBlock(peer.socketHandle.load(), data, length);
  // SendBlock is given the data alone, so the header's bytes are added here; `length` is widened
  // first to make the sum in 64 bits.
  if (code == vqSocketError::kNoError) peer.bytesSent += kBlockHeaderSize + uint64_t{length};
  return code;
}

vqSocketError ReceiveHeaderOf(vqSocket& socket, PeerSession& peer, BlockHeader* header) {
  const vqSocketError code =
      socket.ReceiveBlockHeader(peer.socketHandle.load(), header, peer.timeoutSeconds.load(),
                                static_cast<int>(peer.timeoutMicroseconds.load()));
  if (code == vqSocketError::kNoError) peer.bytesReceived += kBlockHeaderSize;
  return code;
}

vqSocketError ReceiveDataOf(vqSocket& socket, PeerSession& peer, const BlockHeader& header,
                            uint8_t* buffer, uint32_t capacity) {
  const vqSocketError code =
      socket.ReceiveBlockData(peer.socketHandle.load(), buffer, capacity, header,
                              peer.timeoutSeconds.load(),
                              static_cast<int>(peer.timeoutMicroseconds.load()));
  // The header itself was counted by ReceiveHeaderOf: a block of 100 bytes adds 20 there and 100
  // here. A status header must not be passed in, as its length field holds a slot.
  if (code == vqSocketError::kNoError) peer.bytesReceived += header.length.Get();
  return code;
}

bool IsText(const vqString& text, const char* expected) {
  const size_t length = std::strlen(expected);
  // Comparing lengths first makes "Transfer OK" followed by a NUL and more bytes unequal, where a
  // C string comparison would stop at the NUL.
  return text.Length() == length && std::memcmp(text.c_str(), expected, length) == 0;
}

vqString Joined(const char* a, const char* b, const char* c) {
  vqString text;
  // A null part counts as empty.
  text << (a != nullptr ? a : "") << (b != nullptr ? b : "") << (c != nullptr ? c : "");
  return text;
}
