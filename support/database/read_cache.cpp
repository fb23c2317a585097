#include "support/database/read_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "support/platform/positional_io.h"

vqReadCache::Slot* vqReadCache::Held(uint64_t chunk, size_t needed) {
  if (slots_ == nullptr) return nullptr;
  Slot& slot = slots_[chunk % kSlotCount];
  const bool held = slot.generation == generation_ && slot.chunk == chunk && slot.valid >= needed;
  return held ? &slot : nullptr;
}

vqReadCache::Slot* vqReadCache::SlotFor(uint64_t chunk) {
  if (slots_ == nullptr) {
    slots_.reset(new (std::nothrow) Slot[kSlotCount]);
    if (slots_ == nullptr) return nullptr;
  }
  Slot& slot = slots_[chunk % kSlotCount];
  slot.generation = 0;  // empty until it is filled
  if (slot.bytes == nullptr) {
    slot.bytes.reset(new (std::nothrow) uint8_t[kChunkSize]);
    if (slot.bytes == nullptr) return nullptr;
  }
  return &slot;
}

bool vqReadCache::Read(SysFileCell* file, void* buffer, size_t length, uint64_t address) {
  if (length == 0) return true;
  if (length > kMaxCachedRead) return SysFileReadAt(file, buffer, length, address) == length;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t at = address;
  size_t left = length;
  while (left > 0) {
    const uint64_t chunk = at / kChunkSize;
    const size_t offset = static_cast<size_t>(at % kChunkSize);
    const size_t part = std::min(left, kChunkSize - offset);
    Slot* slot = Held(chunk, offset + part);
    if (slot == nullptr) {
      slot = SlotFor(chunk);
      // Without memory for the slot the file gives the rest directly.
      if (slot == nullptr) return SysFileReadAt(file, out, left, at) == left;
      const size_t got = SysFileReadAt(file, slot->bytes.get(), kChunkSize, chunk * kChunkSize);
      if (got == 0) return false;  // the file ends before the chunk, or the read failed
      slot->chunk = chunk;
      slot->valid = got;
      slot->generation = generation_;
    }
    if (slot->valid < offset + part) return false;  // the file ends before the bytes asked for
    std::memcpy(out, slot->bytes.get() + offset, part);
    out += part;
    at += part;
    left -= part;
  }
  return true;
}

void vqReadCache::Update(const void* data, size_t length, uint64_t address) {
  if (slots_ == nullptr || length == 0) return;
  const auto* in = static_cast<const uint8_t*>(data);
  const uint64_t end = address + length;
  for (uint64_t chunk = address / kChunkSize; chunk * kChunkSize < end; ++chunk) {
    const uint64_t start = chunk * kChunkSize;
    Slot* slot = Held(chunk, 0);
    if (slot == nullptr) continue;
    // The stretch inside the slot's valid bytes; bytes past them stay unheld.
    const uint64_t from = std::max(address, start);
    const uint64_t to = std::min(end, start + slot->valid);
    if (from < to) {
      std::memcpy(slot->bytes.get() + (from - start), in + (from - address),
                  static_cast<size_t>(to - from));
    }
  }
}

void vqReadCache::Release() {
  slots_.reset();
  ++generation_;
}
