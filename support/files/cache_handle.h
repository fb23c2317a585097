// vqCacheHandle: names a piece of a vqBufferCache by its two keys and keeps the slot that holds it
// while that slot still holds it.
//
// Thread safety: none; used under the owner of its cache.
#pragma once

#include <cstdint>

#include "support/files/buffer_cache.h"

class vqCacheHandle {
 public:
  // Nothing is claimed until Get. REQUIRES: `cache` outlives the handle.
  vqCacheHandle(vqBufferCache* cache, uint32_t firstKey, uint32_t secondKey)
      : firstKey_(firstKey), secondKey_(secondKey), cache_(cache) {}

  // The slot of this piece: the one kept from an earlier Get while it is still in use under both
  // (non-zero) keys; otherwise a newly claimed empty slot (vqBufferCache::Claim with length 0),
  // which is kept. Null when no slot can be claimed (see Claim) or there is no cache.
  [[nodiscard]] vqCacheSlot* Get();

  vqCacheSlot* Slot() const { return slot_; }

 private:
  uint32_t firstKey_;
  uint32_t secondKey_;
  vqCacheSlot* slot_ = nullptr;
  vqBufferCache* cache_;
};
