/*
 * Builds fixed-size test keys and inspects a B-tree's stored bytes without using the tree's own
 * search or walk. Key comparison, the model ordering and the page checker share one folding
 * comparison, so they agree on what counts as ascending or equal. The checker takes the root,
 * height and counts from the tree object, then decodes pages itself through the database's reads.
 * A separate walk over the heap's blocks gives the live addresses.
 */
#include "btree_test_helper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/database/format.h"

namespace {

unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Zero padding takes part in the comparison, so a prefix sorts first: "ab" against "ABC" is
// decided at index 2, where 0 is less than 'C'.
int CompareNames(const uint8_t* a, const uint8_t* b) {
  for (int i = 0; i < TestKey::kNameSize; ++i) {
    const unsigned char x = Fold(a[i]);
    const unsigned char y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Assembles the value from its highest byte down, so the stored order is little-endian on every
// host: bytes 01 02 followed by zeros give 0x0201.
uint64_t Load64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

int32_t Load32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int32_t>(v);
}

}  // namespace

TestKey::TestKey(const std::string& name, uint64_t payload) : TestKey() { Set(name, payload); }

void TestKey::Set(const std::string& name, uint64_t payload) {
  // Clears the tail of a longer earlier name, which comparisons would otherwise still see.
  std::memset(storage_, 0, sizeof(storage_));
  std::memcpy(storage_, name.data(), std::min<size_t>(name.size(), kNameSize));
  for (int i = 0; i < 8; ++i) storage_[kNameSize + i] = static_cast<uint8_t>(payload >> (8 * i));
}

std::string TestKey::Name() const {
  const char* p = reinterpret_cast<const char*>(Bytes());
  // A name of all 16 bytes has no terminator, so the length needs a bound.
  return std::string(p, strnlen(p, kNameSize));
}

uint64_t TestKey::Payload() const { return Load64(Bytes() + kNameSize); }

int TestKey::Compare(const vqBtreeKey& other) const {
  return CompareNames(Bytes(), other.Bytes());
}

// Cuts and pads as Set does, so names that differ only after byte 16 are equivalent here too.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  uint8_t x[TestKey::kNameSize] = {};
  uint8_t y[TestKey::kNameSize] = {};
  std::memcpy(x, a.data(), std::min<size_t>(a.size(), sizeof(x)));
  std::memcpy(y, b.data(), std::min<size_t>(b.size(), sizeof(y)));
  return CompareNames(x, y) < 0;
}

TreeShape CheckTree(vqBtree* tree) {
  TreeShape shape;
  vqDatabase* file = tree->File();
  const int order = tree->Order();
  const int capacity = order < 5 ? 4 : order - 1;
  const int slot = tree->SlotSize();
  EXPECT_EQ(TestKey::kSize + 8, slot);
  std::vector<uint8_t> page(kBtPageHeaderSize + size_t(capacity) * slot);
  int keys = 0;
  std::vector<uint8_t> lastName;
  // A failed ASSERT leaves only the current call; its callers carry on with their remaining keys.
  std::function<void(uint64_t, int, bool)> visit = [&](uint64_t address, int depth, bool root) {
    ASSERT_LE(depth, tree->Height()) << "page below the height at " << address;
    // Recording the address before descending stops a link cycle from recursing forever.
    ASSERT_TRUE(shape.pages.insert(address).second) << "page reached twice: " << address;
    ASSERT_EQ(vqDatabaseError::kNoError, file->Read(page.data(), page.size(), address));
    std::vector<uint8_t> copy = page;  // the recursion reuses `page`
    const int count = Load32(copy.data());
    ASSERT_GE(count, 0);
    // The buffer holds exactly this many slots, so the bound also keeps the slot loop inside it.
    ASSERT_LE(count, capacity);
    if (!root) {
      // Capacity 10 (order 11) requires 4 keys, capacity 4 (order 5) requires 1.
      ASSERT_GE(count, capacity / 2 - 1) << "underfull page at " << address;
    }
    const uint64_t leftmost = Load64(copy.data() + 4);
    const bool leaf = leftmost == 0;
    if (leaf) {
      ASSERT_EQ(tree->Height(), depth) << "leaf at the wrong depth";
    }
    // Keys below the first slot come first, and each slot's link is followed after its own key.
    // This in-order visit lets lastName check the order across page boundaries.
    if (!leaf) visit(leftmost, depth + 1, false);
    for (int i = 0; i < count; ++i) {
      const uint8_t* s = copy.data() + kBtPageHeaderSize + size_t(i) * slot;
      const uint64_t link = Load64(s);
      ASSERT_EQ(leaf, link == 0) << "mixed links at " << address;
      std::vector<uint8_t> name(s + 8, s + 8 + TestKey::kNameSize);
      if (!lastName.empty()) {
        ASSERT_LT(CompareNames(lastName.data(), name.data()), 0) << "keys out of order";
      }
      lastName = name;
      const char* text = reinterpret_cast<const char*>(name.data());
      shape.names.emplace_back(text, strnlen(text, TestKey::kNameSize));
      shape.payloads.push_back(Load64(s + 8 + TestKey::kNameSize));
      if (!leaf) shape.innerNames.insert(shape.names.back());
      ++keys;
      if (!leaf) visit(link, depth + 1, false);
    }
    if (root && !leaf) {
      std::vector<uint64_t> children{leftmost};
      for (int i = 0; i < count; ++i) {
        children.push_back(Load64(copy.data() + kBtPageHeaderSize + size_t(i) * slot));
      }
      for (uint64_t child : children) {
        std::vector<uint8_t> head(4);
        EXPECT_EQ(vqDatabaseError::kNoError, file->Read(head.data(), 4, child));
        shape.rootChildCounts.push_back(Load32(head.data()));
      }
    }
  };
  visit(tree->Root(), 1, true);
  EXPECT_EQ(tree->KeyCount(), keys);
  EXPECT_EQ(static_cast<size_t>(tree->PageCount()), shape.pages.size());
  return shape;
}

std::set<uint64_t> LiveDataAddresses(vqDatabase* file) {
  std::set<uint64_t> live;
  uint64_t at = file->HeapStart();
  while (at < file->FreeSpaceAddress()) {
    BlockHeader header;
    EXPECT_EQ(vqDatabaseError::kNoError, file->ReadBlockHeader(&header, at));
    // A zero length would never advance the walk.
    if (header.length.Get() == 0) break;
    // Stored past the block header, the form in which TreeShape::pages holds addresses, so the two
    // sets can be compared.
    if (header.kind.Get() == kDbStatusLive) live.insert(at + file->BlockHeaderSize());
    at += header.length.Get();
  }
  return live;
}
