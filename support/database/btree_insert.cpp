// vqBtree: insertion with page splits.
#include "support/database/btree.h"
#include "support/database/page_stack.h"

vqDatabaseError vqBtree::NewRoot(vqBtreeKey* key, uint64_t address, vqBtreePage* page) {
  page->SetCount(0);
  page->SetLeftmost(Root());
  page->InsertKey(*key, 0);
  vqDatabaseError result = WritePage(*page, address);
  if (result != vqDatabaseError::kNoError) return result;
  header_.pageCount++;
  header_.height++;
  header_.root = static_cast<int64_t>(address);
  return vqDatabaseError::kNoError;
}

vqDatabaseError vqBtree::InsertCore(vqBtreeKey* key, vqBtreeKey* work) {
  key->SetLink(0);
  vqBtreePage page(SlotSize(), Order());
  vqBtreePage right(SlotSize(), Order());
  if (!page.IsValid() || !right.IsValid()) return vqDatabaseError::kMemoryAllocation;
  vqPageStack stack;

  // Descent: remember the path and how many full pages end it (those will split).
  uint64_t address = Root();
  int depth = 0;
  int slot = -1;
  int fullRun = 0;
  while (address != 0) {
    if (++depth > Height()) return vqDatabaseError::kBadIndexFile;
    vqDatabaseError result =
        ReadPage(&page, address, depth == Height() ? Level::kLeaf : Level::kInner);
    if (result != vqDatabaseError::kNoError) return result;
    if (!stack.PushFront(address)) return vqDatabaseError::kMemoryAllocation;
    if (page.Search(*key, work, &slot) == 0) return vqDatabaseError::kDuplicateEntry;
    fullRun = page.Count() >= page.Capacity() ? fullRun + 1 : 0;
    address = page.ChildAt(slot);
  }
  if (stack.IsEmpty()) return vqDatabaseError::kInsertEntry;

  // Every block the splits need (and a new root's) is allocated before any page is written, so
  // a failed allocation leaves the tree as it was.
  const bool rootSplits = fullRun == depth;
  if (rootSplits && Height() >= kBtMaxHeight) return vqDatabaseError::kStackFull;
  const int needed = fullRun + (rootSplits ? 1 : 0);
  uint64_t blocks[kBtMaxHeight + 1];
  for (int i = 0; i < needed; ++i) {
    blocks[i] = file_->Allocate(static_cast<uint32_t>(page.DiskSize()), kAllocFirstFit);
    if (blocks[i] == 0) {
      const vqDatabaseError code = file_->LastError();
      while (i > 0) file_->RemoveBlock(blocks[--i]);
      return code;
    }
  }

  // Ascent: insert into the lowest page; a full page splits and its middle key moves up.
  int used = 0;
  bool firstPass = true;
  for (;;) {
    if (stack.IsEmpty()) return vqDatabaseError::kStackEmpty;
    address = stack.PopFront();
    if (!firstPass) {
      vqDatabaseError result = ReadPage(&page, address, Level::kInner);
      if (result != vqDatabaseError::kNoError) return result;
      if (page.Search(*key, work, &slot) == 0) return vqDatabaseError::kBadIndexFile;
    }
    firstPass = false;
    const int j = slot + 1;
    if (page.Count() < page.Capacity()) {
      page.InsertKey(*key, j);
      vqDatabaseError result = WritePage(page, address);
      if (result != vqDatabaseError::kNoError) return result;
      header_.keyCount++;
      return vqDatabaseError::kNoError;
    }
    if (used >= needed) return vqDatabaseError::kBadIndexFile;  // the page filled up meanwhile
    const uint64_t newAddress = blocks[used++];
    header_.pageCount++;
    const int half = Order() / 2;
    const int m = j < half ? half - 1 : half;
    page.MoveUpperTo(&right, m);
    if (m < j) {
      right.GetKey(work, 0);
      right.RemoveKey(0);
      right.InsertKey(*key, j - m - 1);
      key->CopyFrom(*work);
    } else if (j < m) {
      page.InsertKey(*key, j);
      right.GetKey(work, 0);
      right.RemoveKey(0);
      key->CopyFrom(*work);
    }  // j == m: the key itself moves up
    right.SetLeftmost(key->Link());
    key->SetLink(newAddress);
    vqDatabaseError result = WritePage(right, newAddress);
    if (result == vqDatabaseError::kNoError) result = WritePage(page, address);
    if (result != vqDatabaseError::kNoError) return result;
    if (stack.IsEmpty()) {
      if (used >= needed) return vqDatabaseError::kBadIndexFile;
      result = NewRoot(key, blocks[used++], &right);
      if (result != vqDatabaseError::kNoError) return result;
      header_.keyCount++;
      return vqDatabaseError::kNoError;
    }
  }
}
