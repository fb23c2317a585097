// vqCacheSlot: one slot of a vqBufferCache ring: a piece of data, whether it is held (in use) and
// the two keys under which it is written back and loaded.
//
// Thread safety: none; used under the owner of its cache.
#pragma once

#include <cstdint>

#include "support/files/buffered_stream.h"
#include "support/text/byte_buffer.h"

class vqBufferCache;

class vqCacheSlot {
 public:
  vqCacheSlot() = default;
  vqCacheSlot(const vqCacheSlot&) = delete;
  vqCacheSlot& operator=(const vqCacheSlot&) = delete;

  // The piece; the owner fills it after claiming the slot.
  vqByteBuffer& Data() { return data_; }
  const vqByteBuffer& Data() const { return data_; }
  // Set from the claim until the piece has been written back.
  bool InUse() const { return inUse_; }
  // The key handed to WriteBlock (0: the piece is never written) and the one handed to ReadBlock.
  uint32_t FirstKey() const { return firstKey_; }
  uint32_t SecondKey() const { return secondKey_; }
  // Ring neighbours: Next() runs from more to less recently used.
  vqCacheSlot* Next() const { return next_; }
  vqCacheSlot* Previous() const { return previous_; }

  // Marks the slot in use and makes the piece `length` bytes long (keeping what it holds); for a
  // non-zero length the device fills it (ReadBlock with the second key). True on success; false
  // when memory runs out or the device fails (the slot is then left in use: the caller releases
  // it). REQUIRES: the slot belongs to the caller's claim.
  [[nodiscard]] bool Load(vqBufferedStream& device, uint32_t length);

  // Hands a non-empty piece to the device (WriteBlock with the first key) and releases the slot.
  // True on success; false when the device did not take it: the slot stays in use with its piece,
  // so nothing is lost and a later flush retries.
  [[nodiscard]] bool Write(vqBufferedStream& device);

  // Write, when the slot is in use and its first key is non-zero; true when there was nothing to
  // do.
  [[nodiscard]] bool WriteBack(vqBufferedStream& device);

 private:
  friend class vqBufferCache;

  vqByteBuffer data_;
  bool inUse_ = false;
  uint32_t firstKey_ = 0;
  uint32_t secondKey_ = 0;
  vqCacheSlot* previous_ = nullptr;
  vqCacheSlot* next_ = nullptr;
};
