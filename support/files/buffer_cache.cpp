#include "support/files/buffer_cache.h"

#include <new>

vqBufferCache::~vqBufferCache() { DestroyPool(); }

void vqBufferCache::DestroyPool() {
  delete[] pool_;
  pool_ = front_ = last_ = nullptr;
  count_ = 0;
}

void vqBufferCache::LinkRing() {
  for (uint32_t i = 0; i < count_; ++i) {
    pool_[i].next_ = &pool_[(i + 1) % count_];
    pool_[i].previous_ = &pool_[(i + count_ - 1) % count_];
  }
  front_ = &pool_[0];
  last_ = &pool_[count_ - 1];
}

vqCacheSlot* vqBufferCache::Allocate(uint32_t count) {
  // As the header says, pieces the device refuses go with the old pool.
  if (pool_ != nullptr) (void)Free();
  if (count == 0) return nullptr;
  pool_ = new (std::nothrow) vqCacheSlot[count];
  if (pool_ == nullptr) return nullptr;
  count_ = count;
  LinkRing();
  return pool_;
}

bool vqBufferCache::Free() {
  bool written = Detach();
  DestroyPool();
  return written;
}

void vqBufferCache::DropPieces() {
  for (uint32_t i = 0; i < count_; ++i) pool_[i].inUse_ = false;
}

bool vqBufferCache::Attach(vqBufferedStream* device) {
  if (device == device_) return true;
  if (device_ != nullptr && !Flush()) return false;
  device_ = device;
  return true;
}

bool vqBufferCache::Detach() {
  if (device_ == nullptr) return true;
  bool written = Flush();
  if (!written) DropPieces();
  device_ = nullptr;
  return written;
}

bool vqBufferCache::Flush() {
  if (pool_ == nullptr || device_ == nullptr) return false;
  vqCacheSlot* slot = front_->previous_;
  for (uint32_t visited = 0; visited < count_; ++visited) {
    if (!device_->WriteOk()) return false;
    if (!slot->WriteBack(*device_)) return false;
    slot = slot->previous_;
  }
  return true;
}

bool vqBufferCache::FlushIfAttached() { return device_ == nullptr || Flush(); }

vqCacheSlot* vqBufferCache::GetFreeSlot() {
  if (pool_ == nullptr) return nullptr;
  vqCacheSlot* leastRecent = front_->previous_;
  vqCacheSlot* slot = leastRecent;
  for (uint32_t visited = 0; visited < count_; ++visited) {
    if (!slot->inUse_) {
      // The slot becomes the most recently used, so the held pieces stay in ring order by claim:
      // after a flush that stopped part way, a free slot at the old end must not put its new
      // piece ahead of older ones still held.
      MoveToFront(slot);
      return slot;
    }
    slot = slot->previous_;
  }
  if (device_ == nullptr || !device_->WriteOk()) return nullptr;
  if (!leastRecent->WriteBack(*device_)) return nullptr;
  MoveToFront(leastRecent);
  return leastRecent;
}

vqCacheSlot* vqBufferCache::Claim(uint32_t firstKey, uint32_t secondKey, uint32_t length) {
  vqCacheSlot* slot = GetFreeSlot();
  if (slot == nullptr) return nullptr;
  slot->firstKey_ = firstKey;
  slot->secondKey_ = secondKey;
  if (device_ == nullptr || !device_->ReadOk()) return nullptr;
  if (!slot->Load(*device_, length)) {
    slot->inUse_ = false;
    return nullptr;
  }
  return slot;
}

void vqBufferCache::MoveToFront(vqCacheSlot* slot) {
  if (slot == nullptr || slot == front_) return;
  if (slot == front_->previous_) {
    // Already just behind the front in ring order: turning the ring makes it the front.
    front_ = slot;
    return;
  }
  slot->previous_->next_ = slot->next_;
  slot->next_->previous_ = slot->previous_;
  vqCacheSlot* before = front_->previous_;
  before->next_ = slot;
  slot->previous_ = before;
  slot->next_ = front_;
  front_->previous_ = slot;
  front_ = slot;
}
