#include "sessions/control/block_compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "sessions/control/wiped_bytes.h"
#include "support/platform/wipe_secret.h"

namespace {

// Every zlib block carries its size in front, so that it can be wiped when zlib frees it. The
// prefix keeps the block aligned for any type.
constexpr size_t kSizePrefix = alignof(std::max_align_t);

// zlib asks for the same few blocks (its window and tables, a quarter of a megabyte for a
// compression) for every stream, and most of our streams are a single short message. Handing
// those blocks back to the system after each one and faulting them in again cost several times
// the compression itself, so each thread keeps a few wiped blocks for its next stream. A block is
// wiped before it is parked here, exactly as before it is freed.
class ParkedBlocks {
 public:
  ParkedBlocks() = default;
  ~ParkedBlocks() {
    for (Slot& slot : slots_) std::free(slot.block);
  }
  ParkedBlocks(const ParkedBlocks&) = delete;
  ParkedBlocks& operator=(const ParkedBlocks&) = delete;

  // A parked block of exactly `bytes` (prefix included), or null.
  uint8_t* Take(size_t bytes) {
    for (Slot& slot : slots_) {
      if (slot.block != nullptr && slot.bytes == bytes) {
        uint8_t* block = slot.block;
        slot = Slot();
        return block;
      }
    }
    return nullptr;
  }
  // Keeps a wiped block of `bytes`; false when there is no room (the caller frees it).
  bool Park(uint8_t* block, size_t bytes) {
    if (bytes > kMaxBlockBytes) return false;
    for (Slot& slot : slots_) {
      if (slot.block == nullptr) {
        slot.block = block;
        slot.bytes = bytes;
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr size_t kSlots = 8;  // a compression and an expansion use 5 blocks at most
  static constexpr size_t kMaxBlockBytes = size_t{1} << 17;
  struct Slot {
    uint8_t* block = nullptr;
    size_t bytes = 0;
  };
  Slot slots_[kSlots];
};

thread_local ParkedBlocks parkedBlocks;

voidpf WipingAlloc(voidpf, uInt items, uInt size) {
  const size_t bytes = static_cast<size_t>(items) * size;
  uint8_t* block = parkedBlocks.Take(bytes + kSizePrefix);
  if (block == nullptr) block = static_cast<uint8_t*>(std::malloc(bytes + kSizePrefix));
  if (block == nullptr) return Z_NULL;
  *reinterpret_cast<size_t*>(block) = bytes;
  return block + kSizePrefix;
}

void WipingFree(voidpf, voidpf address) {
  if (address == Z_NULL) return;
  uint8_t* block = static_cast<uint8_t*>(address) - kSizePrefix;
  const size_t total = *reinterpret_cast<size_t*>(block) + kSizePrefix;
  WipeSecret(block, total);
  if (!parkedBlocks.Park(block, total)) std::free(block);
}

z_stream NewStream() {
  z_stream stream{};
  stream.zalloc = WipingAlloc;
  stream.zfree = WipingFree;
  stream.opaque = Z_NULL;
  return stream;
}

}  // namespace

bool CompressBlock(const uint8_t* data, uint32_t length, int level, uint8_t* out,
                   uint32_t capacity, uint32_t* outLength) {
  *outLength = 0;
  z_stream stream = NewStream();
  if (deflateInit(&stream, level) != Z_OK) return false;
  // One call with all input and Z_FINISH: what the one-call compression does for any block
  // below 4 GiB, so peers see the same stream bytes.
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = length;
  stream.next_out = out;
  stream.avail_out = capacity;
  const int result = deflate(&stream, Z_FINISH);
  const uLong written = stream.total_out;
  deflateEnd(&stream);
  if (result != Z_STREAM_END) return false;
  *outLength = static_cast<uint32_t>(written);
  return true;
}

ExpandResult ExpandBlock(const uint8_t* data, uint32_t length, uint32_t cap, WipedBytes* plain,
                         uint32_t* plainLength) {
  *plainLength = 0;
  // One byte of room past the cap shows a stream that would expand further.
  const size_t limit = static_cast<size_t>(cap) + 1;
  const size_t first = std::min(limit, 2 * static_cast<size_t>(length) + 140);
  if (!plain->Allocate(first)) return ExpandResult::kNoMemory;

  z_stream stream = NewStream();
  if (inflateInit(&stream) != Z_OK) return ExpandResult::kNoMemory;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = length;
  stream.next_out = plain->Data();
  stream.avail_out = static_cast<uInt>(plain->Size());

  ExpandResult result = ExpandResult::kOk;
  for (;;) {
    if (stream.avail_out == 0) {
      const size_t produced = plain->Size();
      if (produced >= limit) {
        result = ExpandResult::kTooLarge;
        break;
      }
      if (!plain->Grow(std::min(limit, 2 * produced))) {
        result = ExpandResult::kNoMemory;
        break;
      }
      stream.next_out = plain->Data() + produced;
      stream.avail_out = static_cast<uInt>(plain->Size() - produced);
    }
    const int step = inflate(&stream, Z_NO_FLUSH);
    if (step == Z_STREAM_END) break;
    if (step == Z_OK) continue;
    if (step == Z_BUF_ERROR && stream.avail_out == 0) continue;  // needs more room
    // Z_BUF_ERROR with room left: the input ended before the stream did. Z_NEED_DICT,
    // Z_DATA_ERROR and the rest: not a stream we can expand.
    result = step == Z_MEM_ERROR ? ExpandResult::kNoMemory : ExpandResult::kBroken;
    break;
  }
  const uLong produced = stream.total_out;
  const bool trailing = stream.avail_in != 0;
  inflateEnd(&stream);

  if (result == ExpandResult::kOk && produced > cap) result = ExpandResult::kTooLarge;
  if (result == ExpandResult::kOk && trailing) result = ExpandResult::kBroken;
  if (result != ExpandResult::kOk) {
    plain->Free();  // wipes what was expanded
    return result;
  }
  *plainLength = static_cast<uint32_t>(produced);
  return ExpandResult::kOk;
}
