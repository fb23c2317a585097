// vqSocket framed blocks: a 20-byte BlockHeader, then exactly its length of data bytes.
#include <cstring>

#include "support/net/socket.h"

// Builds, sends and receives blocks, with the header's length field telling both sides how many
// data bytes follow. A sender makes a header and passes it with the data to SendBlockWithHeader; a
// receiver calls ReceiveBlockHeader first and hands the header it got to ReceiveBlockData. The
// methods that send or receive pass their final result to SetError, success included, so it
// follows whatever the transfer calls beneath reported.
BlockHeader vqSocket::MakeBlockHeader(uint32_t kind, uint32_t length) {
  BlockHeader header;
  header.checkWord = kBlockCheckWord;
  header.length = length;
  header.kind = kind;
  header.value = int64_t{0};
  return header;
}

// Leaves length untouched. SendBlockWithHeader takes the data size from that field, so it must be
// set before the header is sent.
void vqSocket::InitBlockHeader(BlockHeader* header, char first, char second) {
  header->checkWord = kBlockCheckWord;
  header->kind = BlockKind(first, second);
  header->value = int64_t{0};
}

vqSocketError vqSocket::SendBlock(int handle, const void* data, uint32_t length) {
  return SendBlockWithHeader(handle, data, MakeBlockHeader(kBlockKindData, length));
}

vqSocketError vqSocket::SendBlockWithHeader(int handle, const void* data,
                                            const BlockHeader& header) {
  const uint32_t length = header.length.Get();
  vqSocketError result = vqSocketError::kNoError;
  // Null data with a nonzero length is refused before a byte goes out, so the stream stays at a
  // block boundary. Null with length 0 is fine and sends the header alone.
  if (data == nullptr && length > 0) {
    result = vqSocketError::kBlockSize;
  } else if (SendPieces(handle, &header, kBlockHeaderSize, data, length, 0) < 0) {
    // Header and data go out in one write: sent apart, the small header waits for the peer's
    // delayed acknowledgement on every lock-step exchange.
    result = vqSocketError::kTransmitFailed;
  }
  SetError(result);
  return result;
}

vqSocketError vqSocket::SendBlockHeader(int handle, const BlockHeader& header) {
  vqSocketError result = Send(handle, &header, kBlockHeaderSize) < 0
                             ? vqSocketError::kTransmitFailed
                             : vqSocketError::kNoError;
  SetError(result);
  return result;
}

// Writes to *header only when all bytes came and the check word matches; on failure the caller's
// header is unchanged.
vqSocketError vqSocket::ReceiveBlockHeader(int handle, BlockHeader* header, int seconds,
                                           int microseconds) {
  BlockHeader received;
  vqSocketError failure;
  long count = ReceiveCounted(handle, &received, kBlockHeaderSize,
                              SocketWaitMilliseconds(seconds, microseconds), 0, &failure);
  vqSocketError result = vqSocketError::kNoError;
  if (count < 0) {
    result = failure;  // kTimedOut, kDisconnected or kReceiveFailed: no byte came
  } else if (static_cast<size_t>(count) < kBlockHeaderSize) {
    // A short header, say 12 of 20 bytes, has already been taken from the stream.
    result = vqSocketError::kBlockHeader;
  } else if (received.checkWord != kBlockCheckWord) {
    result = vqSocketError::kBlockSync;
  } else {
    *header = received;
  }
  SetError(result);
  return result;
}

vqSocketError vqSocket::ReceiveBlockData(int handle, void* buffer, size_t capacity,
                                         const BlockHeader& header, int seconds,
                                         int microseconds) {
  const uint32_t length = header.length.Get();
  vqSocketError result = vqSocketError::kNoError;
  // A block of length 0 passes this test even with a null buffer, and returns kNoError without
  // touching the socket.
  if (length > capacity || (buffer == nullptr && length > 0)) {
    // Refused before reading: the length came from the peer and must not overrun the buffer.
    result = vqSocketError::kBlockSize;
  } else if (length > 0) {
    vqSocketError failure;
    long count = ReceiveCounted(handle, buffer, length,
                                SocketWaitMilliseconds(seconds, microseconds), 0, &failure);
    if (count < 0) {
      result = failure;
    } else if (static_cast<uint32_t>(count) < length) {
      result = vqSocketError::kBlockSize;
    }
  }
  SetError(result);
  return result;
}

// SendBlockHeader has by then recorded kTransmitFailed for a failed send; the SetError below
// replaces it with kBlockAck.
vqSocketError vqSocket::SendBlockAck(int handle) {
  vqSocketError result = SendBlockHeader(handle, MakeBlockHeader(kBlockKindAck, 0)) ==
                                 vqSocketError::kNoError
                             ? vqSocketError::kNoError
                             : vqSocketError::kBlockAck;
  SetError(result);
  return result;
}

vqSocketError vqSocket::SendBlockAckOwn() { return SendBlockAck(Handle()); }
