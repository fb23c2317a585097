// Packed B-tree pages and the tree's page cache: a packed page answers every question as the page
// it was packed from, whatever runs of zeros its keys hold; the cache holds pages on its grid only,
// stays within its budget, keeps the pages in use, and lets go of what it is told to; what a walk
// found of a page's order stays with that page's bytes only.
#include "support/database/btree_page_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "support/database/btree_page.h"

namespace {

constexpr int kCacheKeySize = 24;
constexpr int kCacheOrder = 11;
constexpr int kCacheSlot = kCacheKeySize + 8;

// Key bytes compared as unsigned bytes (memcmp order), all of them.
class RawCacheKey : public vqBtreeKey {
 public:
  RawCacheKey() : vqBtreeKey(bytes_), bytes_{} {}
  explicit RawCacheKey(const std::vector<uint8_t>& bytes) : RawCacheKey() {
    std::memcpy(bytes_, bytes.data(), sizeof(bytes_));
  }
  int KeySize() const override { return kCacheKeySize; }
  bool IsEqual(const vqBtreeKey& other) const override {
    return std::memcmp(Bytes(), other.Bytes(), kCacheKeySize) == 0;
  }
  bool IsGreater(const vqBtreeKey& other) const override {
    return std::memcmp(Bytes(), other.Bytes(), kCacheKeySize) > 0;
  }

 private:
  uint8_t bytes_[kCacheKeySize];
};

// Key images with every kind of zero run, in ascending order: none, one byte, at the start, at
// the end, in the middle, two runs of which the second is longer, two of equal length, all zeros
// but the last byte.
std::vector<std::vector<uint8_t>> ZeroRunKeys() {
  std::vector<std::vector<uint8_t>> keys;
  auto add = [&](const std::string& pattern) {
    std::vector<uint8_t> key(kCacheKeySize);
    for (int i = 0; i < kCacheKeySize; ++i) key[i] = pattern[i] == '.' ? 0 : pattern[i];
    keys.push_back(key);
  };
  add("......................zz");
  add("....abcdefghijklmnopqrst");
  add("a.bcdefghijklmnopqrstuvw");
  add("b..c......defghijklmnopq");
  add("caaaaaaaaaaaaaaaaaaaaaaa");
  add("d.d.d.d.d.d.d.d.d.d.d.d.");
  add("eeeeeeee................");
  add("f....g....hhhhhhhhhhhhhh");
  return keys;
}

// A page holding `keys` in order, each with link 1000 + its slot, and leftmost child 999.
void FillPage(vqBtreePage* page, const std::vector<std::vector<uint8_t>>& keys) {
  page->SetCount(0);
  page->SetLeftmost(999);
  for (size_t i = 0; i < keys.size(); ++i) {
    RawCacheKey key(keys[i]);
    key.SetLink(1000 + i);
    page->InsertKey(key, static_cast<int>(i));
  }
}

TEST(BtreePackedPage, AnswersAsThePageItWasPackedFrom) {
  const std::vector<std::vector<uint8_t>> keys = ZeroRunKeys();
  vqBtreePage whole(kCacheSlot, kCacheOrder);
  ASSERT_TRUE(whole.IsValid());
  FillPage(&whole, keys);
  std::vector<uint8_t> packed(vqBtreePage::MaxPackedSize(kCacheSlot, whole.Capacity()));
  const size_t size = vqBtreePage::PackImage(whole.Image(), kCacheSlot, packed.data());
  EXPECT_LT(size, packed.size());
  vqBtreePage page(kCacheSlot, kCacheOrder);
  ASSERT_TRUE(page.TakePacked(packed.data(), size));
  ASSERT_TRUE(page.IsPacked());
  ASSERT_EQ(whole.Count(), page.Count());
  EXPECT_EQ(999u, page.Leftmost());
  RawCacheKey got;
  RawCacheKey work;
  for (int i = 0; i < page.Count(); ++i) {
    SCOPED_TRACE(i);
    page.GetKey(&got, i);
    EXPECT_EQ(0, std::memcmp(got.Bytes(), keys[i].data(), kCacheKeySize));
    EXPECT_EQ(1000u + i, got.Link());
    EXPECT_EQ(1000u + i, page.ChildAt(i));
    EXPECT_TRUE(page.HoldsBytesOf(RawCacheKey(keys[i]), i));
    // One byte changed anywhere, inside a run of zeros or outside, is another key.
    for (int at = 0; at < kCacheKeySize; ++at) {
      std::vector<uint8_t> changed = keys[i];
      changed[at] ^= 0x40;
      EXPECT_FALSE(page.HoldsBytesOf(RawCacheKey(changed), i)) << "byte " << at;
    }
  }
  // Searches give the slot and the answer the whole page gives, for stored keys and between them.
  std::vector<std::vector<uint8_t>> probes = keys;
  for (const auto& key : keys) {
    std::vector<uint8_t> below = key;
    below[kCacheKeySize - 1] ^= 1;
    probes.push_back(below);
  }
  probes.push_back(std::vector<uint8_t>(kCacheKeySize, 0));
  probes.push_back(std::vector<uint8_t>(kCacheKeySize, 0xFF));
  for (const auto& probe : probes) {
    int wholeSlot = -2;
    int packedSlot = -2;
    const int wholeAnswer = whole.Search(RawCacheKey(probe), &work, &wholeSlot);
    EXPECT_EQ(wholeAnswer, page.Search(RawCacheKey(probe), &work, &packedSlot));
    EXPECT_EQ(wholeSlot, packedSlot);
  }
}

// The binary search gives what a scan from the last slot down gives, on pages of every count.
TEST(BtreePackedPage, SearchAgreesWithAScanAtEveryCount) {
  std::vector<std::vector<uint8_t>> keys;
  for (int i = 0; i < 10; ++i) keys.push_back(std::vector<uint8_t>(kCacheKeySize, 2 * i + 2));
  RawCacheKey work;
  for (size_t count = 0; count <= keys.size(); ++count) {
    vqBtreePage page(kCacheSlot, kCacheOrder);
    FillPage(&page, std::vector<std::vector<uint8_t>>(keys.begin(), keys.begin() + count));
    for (int value = 0; value <= 23; ++value) {
      const RawCacheKey probe(std::vector<uint8_t>(kCacheKeySize, static_cast<uint8_t>(value)));
      int expectedSlot = -1;
      int expected = -1;
      for (int i = static_cast<int>(count) - 1; i >= 0 && expected == -1; --i) {
        const int stored = 2 * i + 2;
        if (value >= stored) {
          expectedSlot = i;
          expected = value == stored ? 0 : 1;
        }
      }
      int slot = -2;
      EXPECT_EQ(expected, page.Search(probe, &work, &slot)) << count << " keys, " << value;
      EXPECT_EQ(expectedSlot, slot) << count << " keys, " << value;
    }
  }
}

class BtreePageCacheTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kFirst = 1000;
  static constexpr uint64_t kStep = 400;

  void SetUp() override {
    cache_.Shape(kFirst, kStep, kCacheSlot, vqBtreePage::CapacityFor(kCacheOrder));
    FillPage(&page_, ZeroRunKeys());
  }

  // True when the cache hands out the page at `address` with the keys of page_.
  bool HeldAsWritten(uint64_t address) {
    vqBtreePage out(kCacheSlot, kCacheOrder);
    if (!cache_.Get(address, &out)) return false;
    RawCacheKey a;
    RawCacheKey b;
    bool same = out.Count() == page_.Count() && out.Leftmost() == page_.Leftmost();
    for (int i = 0; same && i < out.Count(); ++i) {
      out.GetKey(&a, i);
      page_.GetKey(&b, i);
      same = a.Link() == b.Link() && std::memcmp(a.Bytes(), b.Bytes(), kCacheKeySize) == 0;
    }
    return same;
  }

  vqBtreePageCache cache_;
  vqBtreePage page_{kCacheSlot, kCacheOrder};
};

TEST_F(BtreePageCacheTest, HoldsPagesOnItsGridUntilLetGo) {
  const uint64_t second = kFirst + kStep;
  cache_.Put(second, page_.Image(), true);
  EXPECT_TRUE(HeldAsWritten(second));
  EXPECT_FALSE(cache_.Holds(kFirst));
  // Off the grid, before it, or a count beyond the page's capacity: nothing is held.
  for (uint64_t address : {kFirst + 1, kFirst + kStep / 2, kFirst - kStep}) {
    cache_.Put(address, page_.Image(), true);
    EXPECT_FALSE(cache_.Holds(address)) << address;
  }
  std::vector<uint8_t> tooMany(page_.Image(), page_.Image() + page_.DiskSize());
  tooMany[0] = 11;
  cache_.Put(second, tooMany.data(), true);
  EXPECT_FALSE(cache_.Holds(second)) << "the page that was held there is let go too";
  cache_.Put(second, page_.Image(), true);
  cache_.Erase(second);
  EXPECT_FALSE(cache_.Holds(second));
  cache_.Put(second, page_.Image(), true);
  cache_.Clear();
  EXPECT_FALSE(cache_.Holds(second));
  cache_.Put(second, page_.Image(), true);
  cache_.Shape(kFirst, kStep + 8, kCacheSlot, vqBtreePage::CapacityFor(kCacheOrder));
  EXPECT_FALSE(cache_.Holds(second)) << "a new shape empties the cache";
}

// Filling the cache far beyond its budget: it never holds more, a page read between the puts
// stays, and a put that may not evict is left out once the cache is full.
TEST_F(BtreePageCacheTest, StaysWithinItsBudgetAndKeepsThePagesInUse) {
  cache_.Put(kFirst, page_.Image(), true);
  vqBtreePage out(kCacheSlot, kCacheOrder);
  // Until the first page put after it is let go, and as many again.
  uint64_t cell = 1;
  uint64_t full = 0;
  for (; cell < 200000 && (full == 0 || cell < 2 * full); ++cell) {
    cache_.Put(kFirst + cell * kStep, page_.Image(), true);
    ASSERT_LE(cache_.BytesHeld(), vqBtreePageCache::kBudget);
    ASSERT_TRUE(cache_.Get(kFirst, &out)) << "after " << cell << " pages";
    if (full == 0 && !cache_.Holds(kFirst + kStep)) full = cell;
  }
  ASSERT_NE(0u, full);
  EXPECT_TRUE(cache_.Holds(kFirst + (cell - 1) * kStep));
  cache_.Put(kFirst + cell * kStep, page_.Image(), false);
  EXPECT_FALSE(cache_.Holds(kFirst + cell * kStep));
  EXPECT_TRUE(HeldAsWritten(kFirst));
}

// The order a walk found between neighbouring slots is kept with the page's bytes: a page taken
// again knows it, a page put anew (other bytes or the same) knows nothing, and a page taken from
// other bytes adds nothing to the page held now.
TEST_F(BtreePageCacheTest, KnownOrderStaysWithThePagesBytes) {
  cache_.Put(kFirst, page_.Image(), true);
  vqBtreePage first(kCacheSlot, kCacheOrder);
  ASSERT_TRUE(cache_.Get(kFirst, &first));
  EXPECT_FALSE(first.IsKnownAscending(2));
  first.NoteAscending(2);
  first.NoteAscending(5);
  cache_.NoteAscending(kFirst, first);
  vqBtreePage again(kCacheSlot, kCacheOrder);
  ASSERT_TRUE(cache_.Get(kFirst, &again));
  EXPECT_TRUE(again.IsKnownAscending(2));
  EXPECT_TRUE(again.IsKnownAscending(5));
  EXPECT_FALSE(again.IsKnownAscending(3));
  again.Unpack();
  EXPECT_FALSE(again.IsKnownAscending(2)) << "an unpacked page may change";

  // The page is written again with its last two keys swapped.
  std::vector<std::vector<uint8_t>> keys = ZeroRunKeys();
  std::swap(keys[6], keys[7]);
  vqBtreePage swapped(kCacheSlot, kCacheOrder);
  FillPage(&swapped, keys);
  cache_.Put(kFirst, swapped.Image(), true);
  vqBtreePage fresh(kCacheSlot, kCacheOrder);
  ASSERT_TRUE(cache_.Get(kFirst, &fresh));
  EXPECT_FALSE(fresh.IsKnownAscending(2));
  first.NoteAscending(6);  // true of the old bytes, false of the new
  cache_.NoteAscending(kFirst, first);
  ASSERT_TRUE(cache_.Get(kFirst, &fresh));
  EXPECT_FALSE(fresh.IsKnownAscending(6));
  EXPECT_FALSE(fresh.IsKnownAscending(2));

  // The same bytes put again (a write of the page) start with nothing known either.
  fresh.NoteAscending(1);
  cache_.NoteAscending(kFirst, fresh);
  cache_.Put(kFirst, swapped.Image(), true);
  ASSERT_TRUE(cache_.Get(kFirst, &fresh));
  EXPECT_FALSE(fresh.IsKnownAscending(1));
}

}  // namespace
