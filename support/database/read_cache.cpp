#include "support/database/read_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "support/database/zero_bytes.h"
#include "support/platform/positional_io.h"

namespace {

// A packed chunk is a directory, then a list of segments in ascending order, each a u16 offset, a
// u16 length and that many bytes of the chunk; every byte outside them is zero. A run of fewer
// zeros than kMinZeroRun inside the data stays in its segment: a segment's own bytes would cost
// about as much, and every run this long holds an aligned zero word, which is what the packer
// looks for. Directory entry k (u16) is where the first segment that ends past byte
// k * kStretch of the chunk begins, so that a read starts near its bytes.
constexpr size_t kMinZeroRun = 16;
constexpr size_t kWord = sizeof(uint64_t);
constexpr size_t kSegmentHeader = 4;
constexpr size_t kChunk = vqReadCache::kChunkSize;
constexpr size_t kStretch = 512;
constexpr size_t kDirectory = kChunk / kStretch * sizeof(uint16_t);
// The most bytes a chunk packs into: segments of one byte between runs of kMinZeroRun zeros.
constexpr size_t kMaxPacked =
    kDirectory + kChunk + kSegmentHeader * (kChunk / (kMinZeroRun + 1) + 1);
static_assert(kMinZeroRun >= 2 * kWord - 1, "a run this long must hold an aligned word");
// What an allocation costs beyond the bytes asked for (counted against the capacity).
constexpr size_t kChunkAllocationOverhead = 16;

// Packs the `size` bytes at `bytes` into `out` (room for kMaxPacked bytes); returns its length.
// REQUIRES: `bytes` is the start of a chunk (words are counted from it).
size_t PackChunk(const uint8_t* bytes, size_t size, uint8_t* out) {
  uint16_t directory[kChunk / kStretch];
  size_t directed = 0;  // directory entries set
  size_t written = kDirectory;
  auto segment = [&](size_t from, size_t to) {
    if (from >= to) return;
    for (; directed < std::size(directory) && directed * kStretch < to; ++directed) {
      directory[directed] = static_cast<uint16_t>(written);
    }
    const uint16_t header[2] = {static_cast<uint16_t>(from), static_cast<uint16_t>(to - from)};
    std::memcpy(out + written, header, kSegmentHeader);
    std::memcpy(out + written + kSegmentHeader, bytes + from, to - from);
    written += kSegmentHeader + to - from;
  };
  size_t open = 0;  // the bytes from here on are not packed yet
  size_t word = 0;
  while (word + kWord <= size) {
    if (!IsZeroWord(bytes + word)) {
      word += kWord;
      continue;
    }
    size_t start = word;
    while (start > open && bytes[start - 1] == 0) --start;
    const size_t end = ZeroRunEnd(bytes, size, word + kWord);
    if (end - start >= kMinZeroRun) {
      segment(open, start);
      open = end;
    }
    word = (end + kWord - 1) / kWord * kWord;
  }
  size_t last = size;  // zeros at the end are left out whatever their number
  while (last > open && bytes[last - 1] == 0) --last;
  segment(open, last);
  for (; directed < std::size(directory); ++directed) {
    directory[directed] = static_cast<uint16_t>(written);  // no segment ends past here
  }
  std::memcpy(out, directory, kDirectory);
  return written;
}

// Writes the `length` bytes at offset `from` of the chunk packed in `packed` (`size` bytes).
void UnpackRange(const uint8_t* packed, size_t size, size_t from, size_t length, uint8_t* out) {
  std::memset(out, 0, length);
  const size_t to = from + length;
  uint16_t first;
  std::memcpy(&first, packed + from / kStretch * sizeof(first), sizeof(first));
  for (size_t at = first; at < size;) {
    uint16_t header[2];
    std::memcpy(header, packed + at, kSegmentHeader);
    const uint8_t* data = packed + at + kSegmentHeader;
    at += kSegmentHeader + header[1];
    const size_t start = header[0];
    const size_t end = start + header[1];
    if (start >= to) return;
    if (end <= from) continue;
    const size_t low = std::max(start, from);
    const size_t high = std::min(end, to);
    std::memcpy(out + (low - from), data + (low - start), high - low);
  }
}

}  // namespace

vqReadCache::Slot* vqReadCache::Held(uint64_t chunk, size_t needed) {
  if (slots_ == nullptr) return nullptr;
  Slot& slot = slots_[chunk % kSlotCount];
  const bool held = slot.packed != nullptr && slot.generation == generation_ &&
                    slot.chunk == chunk && slot.valid >= needed;
  return held ? &slot : nullptr;
}

bool vqReadCache::HasBuffers() {
  // Zeroed memory is empty slots, and the system hands it out without writing it.
  if (slots_ == nullptr) slots_.reset(static_cast<Slot*>(std::calloc(kSlotCount, sizeof(Slot))));
  if (fillBuffer_ == nullptr) fillBuffer_.reset(new (std::nothrow) uint8_t[kFillChunks * kChunk]);
  if (packBuffer_ == nullptr) packBuffer_.reset(new (std::nothrow) uint8_t[kMaxPacked + kChunk]);
  return slots_ != nullptr && fillBuffer_ != nullptr && packBuffer_ != nullptr;
}

void vqReadCache::Drop(Slot* slot) {
  if (slot->packed == nullptr) return;
  std::free(slot->packed);
  bytes_ -= slot->size + kChunkAllocationOverhead;
  *slot = Slot();
}

bool vqReadCache::MakeRoom(size_t size) {
  // Two turns of the hand clear every use mark and then let go of every chunk, if need be.
  for (size_t steps = 0; bytes_ + size > kCapacity; ++steps) {
    if (steps >= 2 * kSlotCount) return false;
    Slot& slot = slots_[hand_];
    hand_ = (hand_ + 1) % kSlotCount;
    if (slot.generation == generation_ && slot.used) {
      slot.used = false;
    } else {
      Drop(&slot);
    }
  }
  return true;
}

void vqReadCache::Keep(uint64_t chunk, const uint8_t* bytes, size_t got) {
  if (!HasBuffers()) return;
  Slot& slot = slots_[chunk % kSlotCount];
  Drop(&slot);
  const size_t size = PackChunk(bytes, got, packBuffer_.get());
  const size_t cost = size + kChunkAllocationOverhead;
  if (bytes_ + cost > kCapacity && !MakeRoom(cost)) return;
  auto* packed = static_cast<uint8_t*>(std::malloc(std::max<size_t>(size, 1)));
  if (packed == nullptr) return;
  std::memcpy(packed, packBuffer_.get(), size);
  slot.packed = packed;
  slot.size = static_cast<uint32_t>(size);
  slot.valid = static_cast<uint32_t>(got);
  slot.chunk = chunk;
  slot.generation = generation_;
  slot.used = false;  // only a chunk read again is kept over the others
  bytes_ += cost;
}

void vqReadCache::Fill(SysFileCell* file, uint64_t from, uint64_t to, uint64_t end) {
  if (!HasBuffers()) return;
  const size_t count = std::min<size_t>(static_cast<size_t>(to - from + 1), kFillChunks);
  const uint64_t start = from * kChunk;
  // No further than `end`: a read past the file's end would cost a second call to find it.
  const size_t want =
      end > start ? static_cast<size_t>(std::min<uint64_t>(count * kChunk, end - start)) : 0;
  const size_t got = want > 0 ? SysFileReadAt(file, fillBuffer_.get(), want, start) : 0;
  for (size_t i = 0; i < count && i * kChunk < got; ++i) {
    Keep(from + i, fillBuffer_.get() + i * kChunk, std::min(kChunk, got - i * kChunk));
  }
}

bool vqReadCache::ReadsAhead(uint64_t fileSize) const {
  return fileSize > 0 && fileSize <= kSlotCount * kChunk &&
         bytes_ + kFillChunks * kChunk <= kCapacity;
}

bool vqReadCache::Read(SysFileCell* file, void* buffer, size_t length, uint64_t address,
                       uint64_t fileSize) {
  if (length == 0) return true;
  if (length > kMaxCachedRead) return SysFileReadAt(file, buffer, length, address) == length;
  const uint64_t end = address + length;
  const uint64_t last = (end - 1) / kChunk;
  // The bytes of chunk `chunk` the read needs held: up to the read's end within it.
  auto needed = [&](uint64_t chunk) {
    return chunk == last ? static_cast<size_t>(end - chunk * kChunk) : kChunk;
  };
  uint64_t missing = address / kChunk;
  while (missing <= last && Held(missing, needed(missing)) != nullptr) ++missing;
  if (missing <= last) {
    // Read ahead in aligned groups of chunks, so that no group is read twice.
    uint64_t from = missing;
    uint64_t to = last;
    if (ReadsAhead(fileSize)) {
      from = missing / kReadAheadChunks * kReadAheadChunks;
      const uint64_t fileLast = (fileSize - 1) / kChunk;
      to = std::max(last, std::min<uint64_t>(from + kReadAheadChunks - 1, fileLast));
    }
    Fill(file, from, to, std::max(fileSize, end));
  }
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t at = address;
  size_t left = length;
  while (left > 0) {
    const uint64_t chunk = at / kChunk;
    const size_t offset = static_cast<size_t>(at % kChunk);
    const size_t part = std::min(left, kChunk - offset);
    Slot* slot = Held(chunk, 0);
    // Without memory for a slot the file gives the rest directly.
    if (slot == nullptr) return SysFileReadAt(file, out, left, at) == left;
    if (slot->valid < offset + part) return false;  // the file ends before the bytes asked for
    UnpackRange(slot->packed, slot->size, offset, part, out);
    slot->used = true;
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
  uint8_t* chunkBytes = packBuffer_.get() + kMaxPacked;
  for (uint64_t chunk = address / kChunk; chunk * kChunk < end; ++chunk) {
    const uint64_t start = chunk * kChunk;
    Slot* slot = Held(chunk, 0);
    if (slot == nullptr) continue;
    // The stretch inside the slot's valid bytes; bytes past them stay unheld.
    const uint64_t from = std::max(address, start);
    const uint64_t to = std::min(end, start + slot->valid);
    if (from >= to) continue;
    const size_t valid = slot->valid;
    UnpackRange(slot->packed, slot->size, 0, valid, chunkBytes);
    std::memcpy(chunkBytes + (from - start), in + (from - address), static_cast<size_t>(to - from));
    Keep(chunk, chunkBytes, valid);
  }
}

void vqReadCache::Release() {
  if (slots_ != nullptr) {
    for (size_t i = 0; i < kSlotCount; ++i) Drop(&slots_[i]);
  }
  slots_.reset();  // frees with std::free
  fillBuffer_.reset();
  packBuffer_.reset();
  bytes_ = 0;
  hand_ = 0;
  ++generation_;
}
