// vqByteBuffer: exact-size growable byte block.
#include "support/text/byte_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// malloc of an exact block; a zero-length request still yields a real block so that a
// zero-length buffer reports success.
uint8_t* NewBlock(uint32_t length) {
  return static_cast<uint8_t*>(std::malloc(length != 0 ? length : 1));
}

}  // namespace

vqByteBuffer::vqByteBuffer(const void* data, uint32_t length) {
  if (data != nullptr) (void)Assign(data, length);  // empty when memory runs out (see the header)
}

vqByteBuffer::vqByteBuffer(const vqByteBuffer& other) {
  if (other.data_ != nullptr) (void)Assign(other.data_, other.length_);  // empty when memory runs out
}

vqByteBuffer::vqByteBuffer(vqByteBuffer&& other) noexcept
    : data_(other.data_), capacity_(other.capacity_), length_(other.length_) {
  other.data_ = nullptr;
  other.capacity_ = 0;
  other.length_ = 0;
}

vqByteBuffer::~vqByteBuffer() { std::free(data_); }

vqByteBuffer& vqByteBuffer::operator=(const vqByteBuffer& other) {
  if (this == &other) return *this;
  if (other.data_ == nullptr) {
    length_ = 0;
    return *this;
  }
  (void)Assign(other.data_, other.length_);  // left as it was when memory runs out (see the header)
  return *this;
}

vqByteBuffer& vqByteBuffer::operator=(vqByteBuffer&& other) noexcept {
  if (this == &other) return *this;
  std::free(data_);
  data_ = other.data_;
  capacity_ = other.capacity_;
  length_ = other.length_;
  other.data_ = nullptr;
  other.capacity_ = 0;
  other.length_ = 0;
  return *this;
}

uint8_t* vqByteBuffer::Allocate(uint32_t length) {
  if (data_ != nullptr && capacity_ >= length) {
    length_ = length;
    return data_;
  }
  uint8_t* block = NewBlock(length);
  if (block == nullptr) return nullptr;
  std::free(data_);
  data_ = block;
  capacity_ = length;
  length_ = length;
  return data_;
}

uint8_t* vqByteBuffer::Resize(uint32_t length, bool keep, bool reuse) {
  if (reuse && data_ != nullptr && capacity_ >= length) {
    length_ = length;
    return data_;
  }
  uint8_t* block = NewBlock(length);
  if (block == nullptr) return nullptr;
  if (keep && data_ != nullptr) std::memcpy(block, data_, length_ < length ? length_ : length);
  std::free(data_);
  data_ = block;
  capacity_ = length;
  length_ = length;
  return data_;
}

bool vqByteBuffer::Resize(uint32_t length, bool keep) { return Resize(length, keep, true) != nullptr; }

int vqByteBuffer::Assign(const void* data, uint32_t length) {
  if (data == nullptr && length > 0) return 0;
  if (data_ != nullptr && capacity_ >= length) {
    // memmove: data may be a piece of this very block.
    if (length > 0) std::memmove(data_, data, length);
    length_ = length;
    return 1;
  }
  // A block too small for length cannot hold data, so data is not inside it: replace the block.
  uint8_t* block = NewBlock(length);
  if (block == nullptr) return 0;
  if (length > 0) std::memcpy(block, data, length);
  std::free(data_);
  data_ = block;
  capacity_ = length;
  length_ = length;
  return 1;
}

uint32_t vqByteBuffer::Erase(uint32_t position, uint32_t count) {
  if (position >= length_ || count == 0) return 0;
  if (count > length_ - position) count = length_ - position;
  uint32_t tail = length_ - position - count;
  if (tail > 0) std::memmove(data_ + position, data_ + position + count, tail);
  length_ -= count;
  return count;
}

void vqByteBuffer::Clear(bool /*flag*/) { length_ = 0; }

int vqByteBuffer::Fill(uint8_t byte, uint32_t position, uint32_t count) {
  if (data_ == nullptr || length_ == 0) return 0;
  if (position >= capacity_) return 0;
  if (count == 0) count = capacity_ - position;
  // 64-bit sum: a position/count pair that wraps in 32 bits is refused, not written.
  if (static_cast<uint64_t>(position) + count > capacity_) return 0;
  std::memset(data_ + position, byte, count);
  return 1;
}

int CompareBuffers(const vqByteBuffer& a, const vqByteBuffer& b) {
  uint32_t common = a.Length() < b.Length() ? a.Length() : b.Length();
  if (common > 0) {
    int d = std::memcmp(a.Data(), b.Data(), common);  // memcmp compares as unsigned char
    if (d != 0) return d < 0 ? -1 : 1;
  }
  if (a.Length() == b.Length()) return 0;
  return a.Length() < b.Length() ? -1 : 1;
}
