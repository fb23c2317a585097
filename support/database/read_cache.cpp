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

void vqReadCache::Keep(uint64_t chunk, const uint8_t* bytes, size_t got) {
  Slot* slot = SlotFor(chunk);
  if (slot == nullptr) return;
  if (bytes != slot->bytes.get()) std::memcpy(slot->bytes.get(), bytes, got);
  slot->chunk = chunk;
  slot->valid = got;
  slot->generation = generation_;
}

void vqReadCache::Fill(SysFileCell* file, uint64_t from, uint64_t to, uint64_t end) {
  // Bytes of chunk `chunk` onwards to read: up to `end` (a read past the file's end would cost a
  // second call to find it).
  auto wanted = [end](uint64_t chunk, size_t most) {
    const uint64_t start = chunk * kChunkSize;
    return end > start ? static_cast<size_t>(std::min<uint64_t>(most, end - start)) : 0;
  };
  const size_t count = static_cast<size_t>(to - from + 1);
  if (count > 1 && readAhead_ == nullptr) {
    readAhead_.reset(new (std::nothrow) uint8_t[kFillChunks * kChunkSize]);
  }
  if (count == 1 || count > kFillChunks || readAhead_ == nullptr) {
    for (uint64_t chunk = from; chunk <= to; ++chunk) {
      const size_t want = wanted(chunk, kChunkSize);
      Slot* slot = want > 0 ? SlotFor(chunk) : nullptr;
      if (slot == nullptr) return;
      const size_t got = SysFileReadAt(file, slot->bytes.get(), want, chunk * kChunkSize);
      if (got == 0) return;  // the file ends before the chunk, or the read failed
      Keep(chunk, slot->bytes.get(), got);
      if (got < want) return;
    }
    return;
  }
  const size_t got =
      SysFileReadAt(file, readAhead_.get(), wanted(from, count * kChunkSize), from * kChunkSize);
  for (size_t i = 0; i < count && i * kChunkSize < got; ++i) {
    Keep(from + i, readAhead_.get() + i * kChunkSize, std::min(kChunkSize, got - i * kChunkSize));
  }
}

bool vqReadCache::Read(SysFileCell* file, void* buffer, size_t length, uint64_t address,
                       uint64_t fileSize) {
  if (length == 0) return true;
  if (length > kMaxCachedRead) return SysFileReadAt(file, buffer, length, address) == length;
  const uint64_t end = address + length;
  const uint64_t last = (end - 1) / kChunkSize;
  // The bytes of chunk `chunk` the read needs held: up to the read's end within it.
  auto needed = [&](uint64_t chunk) {
    return chunk == last ? static_cast<size_t>(end - chunk * kChunkSize) : kChunkSize;
  };
  uint64_t missing = address / kChunkSize;
  while (missing <= last && Held(missing, needed(missing)) != nullptr) ++missing;
  if (missing <= last) {
    // Read ahead in aligned groups of chunks, so that no group is read twice.
    uint64_t from = missing;
    uint64_t to = last;
    if (fileSize <= kCapacity && fileSize > 0) {
      from = missing / kReadAheadChunks * kReadAheadChunks;
      const uint64_t fileLast = (fileSize - 1) / kChunkSize;
      to = std::max(last, std::min<uint64_t>(from + kReadAheadChunks - 1, fileLast));
    }
    Fill(file, from, to, std::max(fileSize, end));
  }
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t at = address;
  size_t left = length;
  while (left > 0) {
    const uint64_t chunk = at / kChunkSize;
    const size_t offset = static_cast<size_t>(at % kChunkSize);
    const size_t part = std::min(left, kChunkSize - offset);
    Slot* slot = Held(chunk, 0);
    // Without memory for a slot the file gives the rest directly.
    if (slot == nullptr) return SysFileReadAt(file, out, left, at) == left;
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
