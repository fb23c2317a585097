// vqBtree: insertion with page splits.
#include "support/database/btree.h"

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
  path_.Drop();
  vqBtreePage right(SlotSize(), Order());
  if (!right.IsValid()) return vqDatabaseError::kMemoryAllocation;

  // Descent: the pages of the path stay in memory for the ascent; count how many full pages end
  // it (those will split).
  uint64_t address = Root();
  int depth = 0;
  int fullRun = 0;
  while (address != 0) {
    vqDatabaseError result = ReadPathPage(depth, address);
    if (result != vqDatabaseError::kNoError) return result;
    vqBtreePage* page = path_.Page(depth);
    int slot;
    if (page->Search(*key, work, &slot) == 0) return vqDatabaseError::kDuplicateEntry;
    path_.Slot(depth++) = slot;
    fullRun = page->Count() >= page->Capacity() ? fullRun + 1 : 0;
    address = page->ChildAt(slot);
  }
  if (depth == 0) return vqDatabaseError::kInsertEntry;

  // Every block the splits need (and a new root's) is allocated before any page is written, so
  // a failed allocation leaves the tree as it was.
  const bool rootSplits = fullRun == depth;
  if (rootSplits && Height() >= kBtMaxHeight) return vqDatabaseError::kStackFull;
  const int needed = fullRun + (rootSplits ? 1 : 0);
  uint64_t blocks[kBtMaxHeight + 1];
  for (int i = 0; i < needed; ++i) {
    blocks[i] = file_->Allocate(static_cast<uint32_t>(right.DiskSize()), kAllocFirstFit);
    if (blocks[i] == 0) {
      const vqDatabaseError code = file_->LastError();
      // A block that cannot be given back is only space lost; the allocation's code counts.
      while (i > 0) (void)FreePage(blocks[--i]);
      return code;
    }
  }
  if (needed > 0) {
    vqDatabaseError result = MarkChange();
    if (result != vqDatabaseError::kNoError) return result;
  }

  // Ascent: insert into the lowest page; a full page splits and its middle key moves up.
  int used = 0;
  for (int level = depth - 1; level >= 0; --level) {
    vqBtreePage& page = *path_.Page(level);
    address = page.Address();
    const int j = path_.Slot(level) + 1;
    if (page.Count() < page.Capacity()) {
      page.InsertKey(*key, j);
      vqDatabaseError result = WritePage(page, address);
      if (result != vqDatabaseError::kNoError) return result;
      header_.keyCount++;
      return vqDatabaseError::kNoError;
    }
    if (used >= needed) return vqDatabaseError::kBadIndexFile;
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
  }
  // The root split: a new root above it holds the key that moved up.
  if (used >= needed) return vqDatabaseError::kBadIndexFile;
  vqDatabaseError result = NewRoot(key, blocks[used], &right);
  if (result != vqDatabaseError::kNoError) return result;
  header_.keyCount++;
  return vqDatabaseError::kNoError;
}
