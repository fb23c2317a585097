// vqSocket read-ahead: one system receive for many small frames, the bytes behind them kept.
#include <algorithm>
#include <cstring>

#include "support/net/socket.h"
#include "support/platform/socket_io.h"

void vqSocket::BeginReadAhead(int handle, size_t capacity) {
  // Bytes still held for this handle are the stream's next ones: they stay.
  if (handle != aheadHandle_) DropReadAhead();
  if (handle < 0 || capacity == 0) return;
  if (ahead_.size() < capacity) ahead_.resize(capacity);
  aheadHandle_ = handle;
  aheadTaking_ = true;
}

void vqSocket::EndReadAhead() {
  aheadTaking_ = false;
  if (aheadStart_ == aheadEnd_) DropReadAhead();
}

void vqSocket::DropReadAhead() {
  aheadTaking_ = false;
  aheadHandle_ = -1;
  aheadStart_ = aheadEnd_ = 0;
  std::vector<uint8_t>().swap(ahead_);
}

size_t vqSocket::BytesAhead(int handle) const {
  return handle >= 0 && handle == aheadHandle_ ? aheadEnd_ - aheadStart_ : 0;
}

void vqSocket::PutBack(int handle, const void* bytes, size_t length) {
  if (handle < 0 || length == 0) return;
  if (handle != aheadHandle_) {
    DropReadAhead();
    aheadHandle_ = handle;  // not taking: once handed out, receives go to the system again
  }
  if (aheadStart_ < length) {
    // Room in front: the bytes held move behind the ones put back. The buffer never shrinks, so
    // a read-ahead still on keeps its capacity.
    const size_t held = aheadEnd_ - aheadStart_;
    std::vector<uint8_t> moved(std::max(ahead_.size(), length + held));
    if (held > 0) std::memcpy(moved.data() + length, ahead_.data() + aheadStart_, held);
    ahead_.swap(moved);
    aheadStart_ = length;
    aheadEnd_ = length + held;
  }
  aheadStart_ -= length;
  std::memcpy(ahead_.data() + aheadStart_, bytes, length);
}

long vqSocket::ReceiveSome(int handle, void* buffer, size_t length, int flags) {
  const bool held = BytesAhead(handle) > 0;
  if (!held) {
    // Out-of-band bytes, peeks and reads as large as the read-ahead go to the system directly.
    const bool fill = aheadTaking_ && handle == aheadHandle_ && flags == 0 &&
                      length < ahead_.size();
    if (!fill) return SocketReceiveSome(handle, buffer, length, flags);
    const long got = SocketReceiveSome(handle, ahead_.data(), ahead_.size(), 0);
    if (got <= 0) return got;
    aheadStart_ = 0;
    aheadEnd_ = static_cast<size_t>(got);
  } else if ((flags & kSocketFlagOutOfBand) != 0) {
    return SocketReceiveSome(handle, buffer, length, flags);
  }
  const size_t count = std::min(length, aheadEnd_ - aheadStart_);
  std::memcpy(buffer, ahead_.data() + aheadStart_, count);
  if ((flags & kSocketFlagPeek) == 0) aheadStart_ += count;
  if (!aheadTaking_ && aheadStart_ == aheadEnd_) DropReadAhead();
  return static_cast<long>(count);
}
