/*
 * Pieces are loaded under the second key and written under the first; Write clears the in-use flag
 * only when the device accepted the bytes or there were none.
 */
#include "support/files/cache_slot.h"

bool vqCacheSlot::Load(vqBufferedStream& device, uint32_t length) {
  inUse_ = true;
  if (!data_.Resize(length, true)) return false;
  if (length == 0) return true;
  return device.ReadBlock(data_.Data(), length, secondKey_);
}

bool vqCacheSlot::Write(vqBufferedStream& device) {
  if (!data_.IsEmpty() && !device.WriteBlock(data_.Data(), data_.Length(), firstKey_)) {
    return false;
  }
  inUse_ = false;
  return true;
}

bool vqCacheSlot::WriteBack(vqBufferedStream& device) {
  if (firstKey_ == 0 || !inUse_) return true;
  return Write(device);
}
