// WipedBytes: a block of bytes that holds plain message data for a moment (a work buffer of
// sealing and unsealing) and is zero-filled before its memory is given back, also when it grows.
//
// Failure: nothing throws; when memory runs out, Allocate and Grow return false and the block
// stays as it was. Thread safety: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/platform/wipe_secret.h"

class WipedBytes {
 public:
  WipedBytes() = default;
  ~WipedBytes() { Release(); }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;

  // A zero-filled block of `size` bytes in place of the old one (which is wiped). False when
  // memory runs out (the old block is then kept).
  bool Allocate(size_t size) {
    uint8_t* block = static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1));
    if (block == nullptr) return false;
    Release();
    data_ = block;
    size_ = size;
    return true;
  }

  // A larger block holding the old bytes; the rest is zero. False when memory runs out (the old
  // block and its bytes are then kept). REQUIRES: size >= Size().
  bool Grow(size_t size) {
    uint8_t* block = static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1));
    if (block == nullptr) return false;
    if (size_ > 0) std::memcpy(block, data_, size_);
    Release();
    data_ = block;
    size_ = size;
    return true;
  }

  // Wipes and gives the block back; the size is then 0.
  void Free() { Release(); }

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  void Release() {
    if (data_ != nullptr) {
      WipeSecret(data_, size_);
      std::free(data_);
    }
    data_ = nullptr;
    size_ = 0;
  }

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
