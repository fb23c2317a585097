// Opens a fuzzed index file with a fixed 8-byte key class, walks it in order with a cap, and
// runs find/insert/delete commands from the input. Input: u16 image length, the image, then
// commands of 3 bytes (op, two key bytes). An empty image instead creates a fresh tree (order
// 5 to 12 from the first script byte) and checks every result and the final walk against a
// model, so that the input explores sequences of splits, borrows and merges.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "support/database/btree.h"

namespace {

class FuzzKey : public vqBtreeKey {
 public:
  FuzzKey() : vqBtreeKey(bytes_), bytes_{} {}
  int KeySize() const override { return 8; }
  bool IsEqual(const vqBtreeKey& other) const override {
    return std::memcmp(Bytes(), other.Bytes(), 8) == 0;
  }
  bool IsGreater(const vqBtreeKey& other) const override {
    return std::memcmp(Bytes(), other.Bytes(), 8) > 0;
  }
  unsigned Number() const { return bytes_[0] << 8 | bytes_[1]; }
  void Set(uint8_t a, uint8_t b) {
    std::memset(bytes_, 0, sizeof(bytes_));
    bytes_[0] = a;
    bytes_[1] = b;
  }

 private:
  uint8_t bytes_[8];
};

uint64_t Load(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Walks the tree with raw reads: fill limits, uniform leaf depth, ascending keys, and the header's
// key and page counts; then checks that the live blocks of the file are exactly the pages
// reached (no page leaked or freed while linked).
void CheckStructure(vqBtree* tree) {
  vqDatabase* file = tree->File();
  const int capacity = tree->Order() - 1;
  const size_t slot = static_cast<size_t>(tree->SlotSize());
  std::set<uint64_t> pages;
  int keys = 0;
  bool havePrevious = false;
  unsigned previous = 0;
  auto visit = [&](auto&& self, uint64_t address, int depth) -> void {
    FuzzCheck(depth <= tree->Height() && pages.insert(address).second);
    std::vector<uint8_t> page(12 + capacity * slot);
    FuzzCheck(file->Read(page.data(), page.size(), address) == vqDatabaseError::kNoError);
    const int count = static_cast<int>(Load(page.data(), 4));
    FuzzCheck(count >= 0 && count <= capacity);
    if (depth > 1) FuzzCheck(count >= capacity / 2 - 1);
    const uint64_t leftmost = Load(page.data() + 4, 8);
    FuzzCheck((leftmost == 0) == (depth == tree->Height()));
    if (leftmost != 0) self(self, leftmost, depth + 1);
    for (int i = 0; i < count; ++i) {
      const uint8_t* at = page.data() + 12 + i * slot;
      const unsigned number = at[8] << 8 | at[9];
      FuzzCheck(!havePrevious || number > previous);
      havePrevious = true;
      previous = number;
      ++keys;
      const uint64_t link = Load(at, 8);
      FuzzCheck((link == 0) == (leftmost == 0));
      if (link != 0) self(self, link, depth + 1);
    }
  };
  visit(visit, tree->Root(), 1);
  FuzzCheck(keys == tree->KeyCount() && static_cast<int>(pages.size()) == tree->PageCount());
  std::set<uint64_t> live;
  for (uint64_t at = file->HeapStart(); at < file->FreeSpaceAddress();) {
    BlockHeader header;
    FuzzCheck(file->ReadBlockHeader(&header, at) == vqDatabaseError::kNoError);
    FuzzCheck(header.length.Get() >= file->BlockOverhead());
    if (header.kind.Get() == kDbStatusLive) live.insert(at + file->BlockHeaderSize());
    at += header.length.Get();
  }
  FuzzCheck(live == pages);
}

// A fresh tree driven by the script, compared with a set after every command.
void RunModel(const std::string& path, const uint8_t* script, size_t scriptSize) {
  if (scriptSize < 1) return;
  FuzzKey key;
  FuzzKey work;
  vqBtree tree(key, 5 + script[0] % 8);
  FuzzCheck(tree.Create(path.c_str(), 1, 'E') == vqDatabaseError::kNoError);
  std::set<unsigned> model;
  for (size_t i = 1; i + 2 < scriptSize && i < 3 * 400; i += 3) {
    key.Set(script[i + 1], script[i + 2]);
    const unsigned number = key.Number();
    const bool present = model.count(number) != 0;
    switch (script[i] % 3) {
      case 0:
        FuzzCheck(tree.Insert(&key, &work, false) == (present ? 0 : 1));
        model.insert(number);
        break;
      case 1:
        FuzzCheck(tree.Delete(&key, &work, false) == (present ? 1 : 0));
        model.erase(number);
        break;
      default:
        FuzzCheck(tree.Find(&key, &work, false) == (present ? 1 : 0));
        break;
    }
    FuzzCheck(tree.KeyCount() == static_cast<int>(model.size()));
    if (i % 150 == 1) CheckStructure(&tree);
  }
  CheckStructure(&tree);
  auto expected = model.begin();
  for (int more = tree.First(&key, false); more; more = tree.Next(&key, &work, false)) {
    FuzzCheck(expected != model.end() && *expected == key.Number());
    ++expected;
  }
  FuzzCheck(expected == model.end() && tree.LastError() == vqDatabaseError::kNoError);
  FuzzCheck(tree.Close() == vqDatabaseError::kNoError);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t imageSize = data[0] | (data[1] << 8);
  if (imageSize > size - 2) imageSize = size - 2;
  static const FuzzScratchFile scratch("fuzzed.ihx");
  const std::string& path = scratch.Path();
  scratch.Write(data + 2, imageSize);
  const uint8_t* script = data + 2 + imageSize;
  const size_t scriptSize = size - 2 - imageSize;

  if (imageSize == 0) {
    RunModel(path, script, scriptSize);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return 0;
  }

  FuzzKey key;
  FuzzKey work;
  vqBtree tree(key, 11);
  if (tree.Open(path.c_str(), true) == vqDatabaseError::kNoError) {
    int walked = 0;
    for (int more = tree.First(&key, false); more && walked < 512; ++walked) {
      more = tree.Next(&key, &work, false);
    }
    // On a damaged file any call may fail; only crashes, hangs and sanitizer reports count.
    for (size_t i = 0; i + 2 < scriptSize && i < 3 * 64; i += 3) {
      key.Set(script[i + 1], script[i + 2]);
      switch (script[i] % 4) {
        case 0:
        case 1:
          (void)tree.Insert(&key, &work, false);
          break;
        case 2:
          (void)tree.Delete(&key, &work, false);
          break;
        default:
          (void)tree.Find(&key, &work, script[i] & 4);
          break;
      }
    }
    (void)tree.Close();
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return 0;
}
