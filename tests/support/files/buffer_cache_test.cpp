#include "support/files/buffer_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/files/cache_handle.h"

namespace {

// Records every piece written to it; can refuse writes or clear its write-ok flag on demand.
class RecordingDevice : public vqBufferedStream {
 public:
  RecordingDevice() {
    SetWriteOk(true);
    SetReadOk(true);
  }
  ~RecordingDevice() override { ++destroyed; }

  bool ReadBlock(uint8_t* buffer, uint32_t length, uint32_t key) override {
    reads.push_back(key);
    std::memset(buffer, 'r', length);
    return !refuseReads;
  }
  bool WriteBlock(const uint8_t* buffer, uint32_t length, uint32_t key) override {
    ++calls;
    if (refuseWrites || acceptBeforeRefusing == 0) return false;
    if (acceptBeforeRefusing > 0) --acceptBeforeRefusing;
    written.push_back(std::to_string(key) + ":" +
                      std::string(reinterpret_cast<const char*>(buffer), length));
    return true;
  }
  void AllowWrites(bool ok) { SetWriteOk(ok); }
  void AllowReads(bool ok) { SetReadOk(ok); }

  std::vector<std::string> written;
  std::vector<uint32_t> reads;
  bool refuseWrites = false;
  int acceptBeforeRefusing = -1;  // writes taken before every further one is refused; -1: no limit
  bool refuseReads = false;
  static inline int calls = 0;
  static inline int destroyed = 0;
};

void Fill(vqCacheSlot* slot, const char* text) {
  ASSERT_NE(nullptr, slot);
  ASSERT_EQ(1, slot->Data().Assign(text, static_cast<uint32_t>(std::strlen(text))));
}

// Forward and backward links agree and close the ring after SlotCount() steps.
void ExpectRing(const vqBufferCache& cache) {
  vqCacheSlot* slot = cache.Front();
  for (uint32_t i = 0; i < cache.SlotCount(); ++i) {
    ASSERT_EQ(slot, slot->Next()->Previous());
    slot = slot->Next();
    if (i + 1 < cache.SlotCount()) {
      ASSERT_NE(cache.Front(), slot);
    }
  }
  EXPECT_EQ(cache.Front(), slot);
}

TEST(BufferCache, PiecesAreWrittenBackInTheOrderTheyWereClaimed) {
  RecordingDevice device;
  vqBufferCache cache;
  ASSERT_NE(nullptr, cache.Allocate(3));
  ASSERT_TRUE(cache.Attach(&device));
  vqCacheHandle one(&cache, 7, 9), two(&cache, 7, 9), three(&cache, 7, 9), four(&cache, 7, 9);
  Fill(one.Get(), "1");
  Fill(two.Get(), "2");
  Fill(three.Get(), "3");
  EXPECT_TRUE(device.written.empty());
  Fill(four.Get(), "4");  // the ring is full: the oldest piece goes out to make room
  EXPECT_EQ(std::vector<std::string>({"7:1"}), device.written);
  EXPECT_TRUE(cache.Flush());
  EXPECT_EQ(std::vector<std::string>({"7:1", "7:2", "7:3", "7:4"}), device.written);
  ExpectRing(cache);

  // A second round keeps the order.
  Fill(cache.Claim(5, 5, 0), "a");
  Fill(cache.Claim(5, 5, 0), "b");
  Fill(cache.Claim(5, 5, 0), "c");
  Fill(cache.Claim(5, 5, 0), "d");
  EXPECT_TRUE(cache.Free());
  EXPECT_EQ(std::vector<std::string>({"7:1", "7:2", "7:3", "7:4", "5:a", "5:b", "5:c", "5:d"}),
            device.written);
  EXPECT_EQ(nullptr, cache.Device());
  EXPECT_EQ(0u, cache.SlotCount());
}

// A device that refuses a piece never loses it: the flush reports failure, the piece stays, and a
// later flush delivers everything in order.
TEST(BufferCache, RefusedWriteBackKeepsThePieces) {
  RecordingDevice device;
  vqBufferCache cache;
  ASSERT_NE(nullptr, cache.Allocate(2));
  ASSERT_TRUE(cache.Attach(&device));
  Fill(cache.Claim(1, 1, 0), "first");
  Fill(cache.Claim(1, 1, 0), "second");

  device.refuseWrites = true;
  EXPECT_FALSE(cache.Flush());
  EXPECT_EQ(nullptr, cache.Claim(1, 1, 0));  // full, and the oldest cannot be written
  EXPECT_FALSE(cache.Attach(nullptr));        // pieces stay with the device they belong to
  EXPECT_EQ(&device, cache.Device());

  device.refuseWrites = false;
  EXPECT_TRUE(cache.Flush());
  EXPECT_EQ(std::vector<std::string>({"1:first", "1:second"}), device.written);
}

// A flush that stops part way frees only the oldest slots; a piece claimed next must still go out
// after the older pieces that are held (an appending device would otherwise scramble its output).
TEST(BufferCache, PieceClaimedAfterAPartialFlushGoesOutLast) {
  RecordingDevice device;
  vqBufferCache cache;
  ASSERT_NE(nullptr, cache.Allocate(3));
  ASSERT_TRUE(cache.Attach(&device));
  for (const char* piece : {"1", "2", "3"}) Fill(cache.Claim(4, 4, 0), piece);
  device.acceptBeforeRefusing = 1;
  EXPECT_FALSE(cache.Flush());
  EXPECT_EQ(std::vector<std::string>({"4:1"}), device.written);
  device.acceptBeforeRefusing = -1;
  Fill(cache.Claim(4, 4, 0), "4");
  EXPECT_TRUE(cache.Flush());
  EXPECT_EQ(std::vector<std::string>({"4:1", "4:2", "4:3", "4:4"}), device.written);
  ExpectRing(cache);
}

TEST(BufferCache, ClearedWriteOkStopsReuseAndFlush) {
  RecordingDevice device;
  vqBufferCache cache;
  ASSERT_NE(nullptr, cache.Allocate(3));
  ASSERT_TRUE(cache.Attach(&device));
  for (const char* piece : {"x", "y", "z"}) Fill(cache.Claim(2, 2, 0), piece);
  device.AllowWrites(false);
  EXPECT_EQ(nullptr, cache.Claim(2, 2, 0));
  EXPECT_FALSE(cache.Flush());
  EXPECT_TRUE(device.written.empty());
  device.AllowWrites(true);
  EXPECT_TRUE(cache.Flush());
  EXPECT_EQ(3u, device.written.size());
}

TEST(BufferCache, ClaimNeedsAPoolAndAReadableDevice) {
  RecordingDevice device;
  vqBufferCache cache;
  EXPECT_EQ(nullptr, cache.Allocate(0));
  EXPECT_EQ(nullptr, cache.Claim(1, 1, 0));
  EXPECT_FALSE(cache.Flush());
  ASSERT_NE(nullptr, cache.Allocate(2));
  EXPECT_EQ(nullptr, cache.Claim(1, 1, 0));  // no device
  EXPECT_TRUE(cache.FlushIfAttached());
  ASSERT_TRUE(cache.Attach(&device));
  device.AllowReads(false);
  EXPECT_EQ(nullptr, cache.Claim(1, 1, 0));
  device.AllowReads(true);

  // A load reads the piece under the second key; a failed load releases the slot.
  vqCacheSlot* slot = cache.Claim(3, 4, 5);
  ASSERT_NE(nullptr, slot);
  EXPECT_EQ(std::vector<uint32_t>({4}), device.reads);
  EXPECT_EQ(std::string("rrrrr"), std::string(reinterpret_cast<char*>(slot->Data().Data()), 5));
  device.refuseReads = true;
  EXPECT_EQ(nullptr, cache.Claim(3, 4, 5));
  device.refuseReads = false;
  EXPECT_NE(nullptr, cache.Claim(3, 4, 0));  // the released slot is free again

  // A first key of 0 marks a piece that is never written.
  EXPECT_TRUE(cache.Flush());
  Fill(cache.Claim(0, 1, 0), "scratch");
  EXPECT_TRUE(cache.Flush());
  EXPECT_EQ(std::vector<std::string>({"3:rrrrr"}), device.written);
}

// Owners detach in their own destructors; the cache's destructor never calls the device, which
// may already be gone.
TEST(BufferCache, DestructorDoesNotCallADeadDevice) {
  RecordingDevice::calls = 0;
  auto cache = std::make_unique<vqBufferCache>();
  auto device = std::make_unique<RecordingDevice>();
  ASSERT_NE(nullptr, cache->Allocate(2));
  ASSERT_TRUE(cache->Attach(device.get()));
  Fill(cache->Claim(1, 1, 0), "pending");
  device.reset();
  cache.reset();
  EXPECT_EQ(0, RecordingDevice::calls);
}

TEST(BufferCache, DetachDropsWhatTheDeviceRefused) {
  RecordingDevice first, second;
  vqBufferCache cache;
  ASSERT_NE(nullptr, cache.Allocate(2));
  ASSERT_TRUE(cache.Attach(&first));
  Fill(cache.Claim(1, 1, 0), "for first");
  ASSERT_TRUE(cache.Attach(&second));  // flushed to the old device before the switch
  EXPECT_EQ(std::vector<std::string>({"1:for first"}), first.written);

  Fill(cache.Claim(1, 1, 0), "lost");
  second.refuseWrites = true;
  EXPECT_FALSE(cache.Detach());
  ASSERT_TRUE(cache.Attach(&first));
  EXPECT_TRUE(cache.Flush());
  EXPECT_EQ(1u, first.written.size());  // the refused piece never reaches another device
}

TEST(BufferCache, MoveToFrontKeepsTheRing) {
  vqBufferCache cache;
  vqCacheSlot* pool = cache.Allocate(4);
  ASSERT_NE(nullptr, pool);
  ExpectRing(cache);
  cache.MoveToFront(&pool[2]);  // from the middle
  EXPECT_EQ(&pool[2], cache.Front());
  EXPECT_EQ(&pool[0], pool[2].Next());
  ExpectRing(cache);
  cache.MoveToFront(cache.Front()->Previous());  // the least recent one: the ring just turns
  EXPECT_EQ(&pool[3], cache.Front());
  ExpectRing(cache);
  cache.MoveToFront(cache.Front());
  EXPECT_EQ(&pool[3], cache.Front());
  ExpectRing(cache);
}

TEST(CacheHandle, KeepsItsSlotOnlyWhileThePieceIsHeld) {
  RecordingDevice device;
  vqBufferCache cache;
  ASSERT_NE(nullptr, cache.Allocate(2));
  ASSERT_TRUE(cache.Attach(&device));
  vqCacheHandle handle(&cache, 4, 4);
  vqCacheSlot* slot = handle.Get();
  ASSERT_NE(nullptr, slot);
  EXPECT_EQ(slot, handle.Get());
  Fill(slot, "one");
  ASSERT_TRUE(cache.Flush());
  // Written back: bytes added to the old slot would never be written, so Get claims afresh.
  vqCacheSlot* again = handle.Get();
  ASSERT_NE(nullptr, again);
  EXPECT_TRUE(again->InUse());
  Fill(again, "two");
  ASSERT_TRUE(cache.Flush());
  EXPECT_EQ(std::vector<std::string>({"4:one", "4:two"}), device.written);

  vqCacheHandle unnamed(&cache, 0, 4);  // a zero key never keeps a slot
  vqCacheSlot* first = unnamed.Get();
  ASSERT_NE(nullptr, first);
  EXPECT_NE(first, unnamed.Get());
  vqCacheHandle orphan(nullptr, 1, 1);
  EXPECT_EQ(nullptr, orphan.Get());
}

}  // namespace
