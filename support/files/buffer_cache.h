// vqBufferCache: a ring of slots that holds pieces of data until they are written back through a
// device (a vqBufferedStream), oldest first.
//
// Invariants:
// 1. With a pool, the slots form one circular doubly linked ring of SlotCount() slots; Front() is
//    the most recently used slot, and going forward (Next) from it visits the slots from most to
//    least recently used, so Front()->Previous() is the least recently used.
// 2. Free slots are searched walking backwards from the least recently used one, and a full ring
//    writes back its least recently used slot first; the slot handed out becomes the front. Flush
//    walks from the least recently used slot towards the front. So held pieces are written back in
//    the order they were claimed, also after a flush that stopped part way.
// 3. A piece leaves its slot only after the device has taken it (vqCacheSlot::Write). A failed
//    write-back keeps the piece in place, and a piece is never handed to a device other than the
//    one attached when it was claimed.
// 4. The device is not owned. Its owner detaches it (Detach or Free) before the device goes away;
//    the cache's destructor frees memory only and never calls into a device, which may by then be
//    half destroyed.
//
// Thread safety: none; the owning stream serialises access.
#pragma once

#include <cstdint>

#include "support/files/buffered_stream.h"
#include "support/files/cache_slot.h"

class vqBufferCache {
 public:
  vqBufferCache() = default;
  // Frees the slots and their pieces without writing anything back (see invariant 4).
  ~vqBufferCache();
  vqBufferCache(const vqBufferCache&) = delete;
  vqBufferCache& operator=(const vqBufferCache&) = delete;

  // Frees an existing pool first (as Free), then makes `count` empty slots linked into a ring
  // with the first as the front. Returns the pool; null when count is 0 or memory runs out (the
  // cache then has no pool).
  [[nodiscard]] vqCacheSlot* Allocate(uint32_t count);

  // Flushes to the attached device and detaches it (see Detach), then frees the slots. Returns
  // true when every piece was written back (or there was no device); false when pieces were lost
  // because the device did not take them.
  [[nodiscard]] bool Free();

  // Makes `device` the one pieces are written to. When another device is attached, its pieces
  // are flushed to it first; when that fails, nothing changes and false is returned (the pieces
  // stay for the old device). True on success.
  [[nodiscard]] bool Attach(vqBufferedStream* device);

  // Flushes to the attached device, then detaches it. Pieces it did not take are dropped, so they
  // never reach another device. True when nothing was dropped.
  [[nodiscard]] bool Detach();

  // Writes back every held piece, least recently used first. True when the whole ring was written;
  // false when there is no pool or no device, the device's write-ok flag is clear, or the device
  // refused a piece (that piece and the ones after it stay held).
  [[nodiscard]] bool Flush();

  // Flush when a device is attached; true when nothing is attached.
  [[nodiscard]] bool FlushIfAttached();

  // A slot that is not in use, searched from the least recently used one backwards; it is moved to
  // the front (see invariant 2). When every slot is in use and the device may be written, the least
  // recently used piece is written back and its slot moved to the front and returned. Null when
  // there is no pool, no free slot and no writable device, or the write-back failed (the piece is
  // kept).
  [[nodiscard]] vqCacheSlot* GetFreeSlot();

  // A free slot (GetFreeSlot) given the two keys and loaded with `length` bytes from the device
  // (vqCacheSlot::Load); it is in use until written back. Null when no slot is free, no device is
  // attached, the device's read-ok flag is clear, or the load failed (the slot is released).
  [[nodiscard]] vqCacheSlot* Claim(uint32_t firstKey, uint32_t secondKey, uint32_t length);

  // Makes `slot` the most recently used. REQUIRES: slot belongs to this cache's pool.
  void MoveToFront(vqCacheSlot* slot);

  uint32_t SlotCount() const { return count_; }
  vqCacheSlot* Front() const { return front_; }
  vqBufferedStream* Device() const { return device_; }

 private:
  // Slot i's next is slot i + 1, the last slot's next is the first; previous the other way.
  void LinkRing();
  void DestroyPool();
  // Releases every slot without writing it back.
  void DropPieces();

  uint32_t count_ = 0;
  vqBufferedStream* device_ = nullptr;
  vqCacheSlot* front_ = nullptr;
  vqCacheSlot* last_ = nullptr;
  vqCacheSlot* pool_ = nullptr;
};
