// vqByteBuffer: a growable byte array (data, capacity, length) for sealed blocks, protocol
// bodies, credential data and database record fields.
//
// Invariants:
//   1. data_ is null (capacity_ == length_ == 0) or points to a block of at least capacity_ bytes
//      (a zero-length block is a real, non-null allocation).
//   2. length_ <= capacity_.
//   3. The block is not zero-filled when made; bytes past the length keep whatever they held.
//   4. The block is released only by the destructor or replaced by a larger one; Clear keeps it.
//
// Failure: nothing throws. When memory runs out, Allocate/Resize return null, Assign returns 0,
// and the old block, its bytes and the length stay as they were.
//
// Thread safety: none; one thread at a time or under its owner's lock.
#ifndef QUORIN_SUPPORT_TEXT_BYTE_BUFFER_H
#define QUORIN_SUPPORT_TEXT_BYTE_BUFFER_H

#include <cstdint>

class vqByteBuffer {
 public:
  vqByteBuffer() = default;
  // A block of exactly length bytes holding a copy of data; empty when data is null or memory
  // runs out.
  vqByteBuffer(const void* data, uint32_t length);
  // Deep copy (a block of exactly other's length); empty when memory runs out.
  vqByteBuffer(const vqByteBuffer& other);
  // Takes other's block; other is left empty.
  vqByteBuffer(vqByteBuffer&& other) noexcept;
  ~vqByteBuffer();

  // Nothing on self-assignment; else Allocate(other's length) and a copy of its bytes. When memory
  // runs out this buffer is left as it was.
  vqByteBuffer& operator=(const vqByteBuffer& other);
  vqByteBuffer& operator=(vqByteBuffer&& other) noexcept;

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return length_ == 0; }

  // A block with capacity >= length is kept with its bytes; otherwise it is replaced by a new
  // block of exactly length bytes whose content is not kept. Sets the length. Returns the data
  // pointer (non-null, also for length 0); null when memory runs out.
  [[nodiscard]] uint8_t* Allocate(uint32_t length);
  // With reuse and a block whose capacity >= length only the length changes; otherwise a new block
  // of exactly length bytes replaces the old one, and with keep the first min(old length, length)
  // bytes are copied into it. Returns the data pointer (non-null, also for length 0); null when
  // memory runs out (the old block then stays).
  [[nodiscard]] uint8_t* Resize(uint32_t length, bool keep, bool reuse);
  // Resize(length, keep, true); true on success.
  [[nodiscard]] bool Resize(uint32_t length, bool keep);
  // Replaces the content with data[0..length). data may lie inside this buffer's own block.
  // 1 on success; 0 when memory runs out or data is null with a length above 0 (unchanged).
  [[nodiscard]] int Assign(const void* data, uint32_t length);
  // Removes count bytes from position (cut at the length) and moves the tail down. Returns the
  // number removed; 0 when position >= length or count is 0.
  uint32_t Erase(uint32_t position, uint32_t count);
  // Length 0; the block and its bytes are kept (the flag is accepted and has no further effect).
  void Clear(bool flag = true);
  // Writes byte over count bytes from position, or from position to the end of the capacity
  // when count is 0. Returns 1; 0 (nothing written) when the buffer has no block or length 0, or
  // the range does not lie inside the capacity.
  [[nodiscard]] int Fill(uint8_t byte, uint32_t position, uint32_t count);

 private:
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
};

// Compares the two buffers' bytes as unsigned values over the common length; on a common prefix
// the shorter is smaller. Returns -1, 0 or 1.
int CompareBuffers(const vqByteBuffer& a, const vqByteBuffer& b);

#endif  // QUORIN_SUPPORT_TEXT_BYTE_BUFFER_H
