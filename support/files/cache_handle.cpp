#include "support/files/cache_handle.h"

vqCacheSlot* vqCacheHandle::Get() {
  // A slot that has been written back is no longer ours (its flag is clear and it may be claimed
  // again at any time): bytes put into it would never be written, so a fresh slot is claimed.
  if (slot_ != nullptr && slot_->InUse() && firstKey_ != 0 && secondKey_ != 0 &&
      slot_->FirstKey() == firstKey_ && slot_->SecondKey() == secondKey_) {
    return slot_;
  }
  slot_ = cache_ != nullptr ? cache_->Claim(firstKey_, secondKey_, 0) : nullptr;
  return slot_;
}
