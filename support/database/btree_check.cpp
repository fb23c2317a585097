// vqBtree: reading every page of a tree when its header is loaded, so that a damaged tree is
// refused at once and the key and page counts are known to be right.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "support/database/btree.h"

namespace {

struct PendingPage {
  uint64_t address;
  int level;  // 0 = the root
};

// A growing array of page addresses, allocated without throwing.
class AddressList {
 public:
  AddressList() = default;
  ~AddressList() { std::free(items_); }
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;

  bool Add(uint64_t address) {
    if (count_ == capacity_) {
      const size_t grown = capacity_ == 0 ? 64 : capacity_ * 2;
      void* items = std::realloc(items_, grown * sizeof(uint64_t));
      if (items == nullptr) return false;
      items_ = static_cast<uint64_t*>(items);
      capacity_ = grown;
    }
    items_[count_++] = address;
    return true;
  }
  size_t Count() const { return count_; }
  // True when some address was added twice.
  bool HasRepeats() {
    std::sort(items_, items_ + count_);
    return std::adjacent_find(items_, items_ + count_) != items_ + count_;
  }

 private:
  uint64_t* items_ = nullptr;
  size_t count_ = 0;
  size_t capacity_ = 0;
};

}  // namespace

vqDatabaseError vqBtree::CountPages(const vqBtreeHeader& header, int64_t* keys, int64_t* pages) {
  const int height = header.height.Get();
  vqBtreePage page(header.slotSize.Get(), header.order.Get());
  if (!page.IsValid()) return vqDatabaseError::kMemoryAllocation;
  // No tree holds more pages than page blocks fit between the heap start and the free space; a
  // walk that reaches more has met a loop of links.
  const uint64_t blockSize = page.DiskSize() + file_->BlockOverhead();
  const uint64_t maxPages = (file_->FreeSpaceAddress() - file_->HeapStart()) / blockSize + 1;
  // Depth first: each page read leaves at most capacity + 1 children on the stack.
  const size_t stackSize = size_t(height) * size_t(page.Capacity() + 1) + 1;
  PendingPage* stack = static_cast<PendingPage*>(std::malloc(stackSize * sizeof(PendingPage)));
  if (stack == nullptr) return vqDatabaseError::kMemoryAllocation;
  AddressList seen;
  size_t top = 0;
  stack[top++] = {static_cast<uint64_t>(header.root.Get()), 0};
  int64_t keyTotal = 0;
  vqDatabaseError result = vqDatabaseError::kNoError;
  while (top > 0 && result == vqDatabaseError::kNoError) {
    const PendingPage next = stack[--top];
    if (seen.Count() >= maxPages) {
      result = vqDatabaseError::kBadIndexFile;
      break;
    }
    if (!seen.Add(next.address)) {
      result = vqDatabaseError::kMemoryAllocation;
      break;
    }
    const bool leaf = next.level + 1 == height;
    result = ReadPage(&page, next.address, leaf ? Level::kLeaf : Level::kInner);
    if (result != vqDatabaseError::kNoError) break;
    keyTotal += page.Count();
    if (leaf) continue;
    for (int slot = -1; slot < page.Count(); ++slot) {
      stack[top++] = {page.ChildAt(slot), next.level + 1};
    }
  }
  std::free(stack);
  if (result != vqDatabaseError::kNoError) return result;
  // A page linked from two places would be changed through one and freed through the other.
  if (seen.HasRepeats() || keyTotal > INT32_MAX || seen.Count() > INT32_MAX) {
    return vqDatabaseError::kBadIndexFile;
  }
  *keys = keyTotal;
  *pages = static_cast<int64_t>(seen.Count());
  return vqDatabaseError::kNoError;
}
