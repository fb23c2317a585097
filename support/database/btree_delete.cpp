// vqBtree: deletion, rebalancing by borrowing or merging, and collapsing an empty root.
#include "support/database/btree.h"

namespace {

// A sibling can lend a key when it holds more than half a page.
bool HasSpare(const vqBtreePage& page) { return page.Count() > page.Capacity() / 2; }

}  // namespace

vqDatabaseError vqBtree::CollapseRoot(vqBtreePage* root) {
  const uint64_t oldRoot = root->Address();
  const vqBtreeHeader before = header_;
  header_.root = static_cast<int64_t>(root->Leftmost());
  header_.pageCount--;
  header_.height--;
  // The header names the new root before the old root's block is freed: a stop in between leaves
  // an unreachable block, never a header naming a freed root. When the header cannot be written
  // the empty old root stays the root (it still leads to every key).
  vqDatabaseError result = WriteHeader();
  if (result != vqDatabaseError::kNoError) {
    header_ = before;
    return result;
  }
  if (!FreePage(oldRoot)) return file_->LastError();
  return vqDatabaseError::kNoError;
}

// Rebalances `child`, the page at `slot` of `parent` (-1: the leftmost child), which holds fewer
// than capacity / 2 keys. Both pages are updated in memory and written.
vqDatabaseError vqBtree::Rebalance(vqBtreePage* parent, int slot, vqBtreePage* childPage,
                                   vqBtreeKey* work) {
  vqBtreePage& child = *childPage;
  vqBtreePage sibling(SlotSize(), Order());
  if (!sibling.IsValid()) return vqDatabaseError::kMemoryAllocation;
  const int count = parent->Count();
  if (count == 0 || slot < -1 || slot >= count) return vqDatabaseError::kBadIndexFile;
  // A damaged index may link one page from two slots (or back to the parent): a borrow would then
  // write one page twice and a merge free a page that is still linked. Every link of the parent
  // must name a distinct page other than the parent itself.
  for (int i = -1; i < count; ++i) {
    const uint64_t link = parent->ChildAt(i);
    if (link == parent->Address()) return vqDatabaseError::kBadIndexFile;
    for (int k = i + 1; k < count; ++k) {
      if (parent->ChildAt(k) == link) return vqDatabaseError::kBadIndexFile;
    }
  }
  if (child.Address() != parent->ChildAt(slot)) return vqDatabaseError::kBadIndexFile;
  vqDatabaseError result = vqDatabaseError::kNoError;
  const Level level = child.Leftmost() == 0 ? Level::kLeaf : Level::kInner;

  // Choose: borrow from the left, borrow from the right, or merge (through which slot).
  enum { kBorrowLeft, kBorrowRight, kMerge } action;
  int through;
  bool siblingIsLeft;
  if (slot == -1) {
    result = ReadPage(&sibling, parent->ChildAt(0), level);
    siblingIsLeft = false;
    through = 0;
    action = HasSpare(sibling) ? kBorrowRight : kMerge;
  } else {
    result = ReadPage(&sibling, parent->ChildAt(slot - 1), level);
    siblingIsLeft = true;
    through = slot;
    action = kMerge;
    if (result == vqDatabaseError::kNoError && HasSpare(sibling)) {
      action = kBorrowLeft;
    } else if (result == vqDatabaseError::kNoError && slot < count - 1) {
      vqBtreePage right(SlotSize(), Order());
      if (!right.IsValid()) return vqDatabaseError::kMemoryAllocation;
      result = ReadPage(&right, parent->ChildAt(slot + 1), level);
      if (result == vqDatabaseError::kNoError && HasSpare(right)) {
        // Only now is the right sibling the one to work with.
        result = ReadPage(&sibling, parent->ChildAt(slot + 1), level);
        siblingIsLeft = false;
        through = slot + 1;
        action = kBorrowRight;
      }
    }
  }
  if (result != vqDatabaseError::kNoError) return result;
  vqBtreePage& left = siblingIsLeft ? sibling : child;
  vqBtreePage& rightPage = siblingIsLeft ? child : sibling;

  if (action == kBorrowLeft) {
    // The separator comes down in front of the child; the left sibling's last key goes up.
    if (child.Count() >= child.Capacity()) return vqDatabaseError::kBadIndexFile;
    parent->GetKey(work, through);
    work->SetLink(child.Leftmost());
    child.InsertKey(*work, 0);
    const int last = left.Count() - 1;
    left.GetKey(work, last);
    child.SetLeftmost(work->Link());
    work->SetLink(child.Address());
    parent->SetKey(*work, through);
    left.RemoveKey(last);
    result = WritePage(*parent, parent->Address());
    if (result == vqDatabaseError::kNoError) result = WritePage(child, child.Address());
    if (result == vqDatabaseError::kNoError) result = WritePage(left, left.Address());
    return result;
  }
  if (action == kBorrowRight) {
    // The separator comes down behind the child; the right sibling's first key goes up.
    if (child.Count() >= child.Capacity()) return vqDatabaseError::kBadIndexFile;
    parent->GetKey(work, through);
    work->SetLink(rightPage.Leftmost());
    child.InsertKey(*work, child.Count());
    rightPage.GetKey(work, 0);
    rightPage.SetLeftmost(work->Link());
    work->SetLink(rightPage.Address());
    parent->SetKey(*work, through);
    rightPage.RemoveKey(0);
    result = WritePage(*parent, parent->Address());
    if (result == vqDatabaseError::kNoError) result = WritePage(rightPage, rightPage.Address());
    if (result == vqDatabaseError::kNoError) result = WritePage(child, child.Address());
    return result;
  }
  // Merge: the separator and the right page's keys join the left page; the right page goes.
  if (left.Count() + 1 + rightPage.Count() > left.Capacity()) {
    return vqDatabaseError::kBadIndexFile;
  }
  if (!FreePage(rightPage.Address())) return file_->LastError();
  parent->GetKey(work, through);
  work->SetLink(rightPage.Leftmost());
  left.InsertKey(*work, left.Count());
  parent->RemoveKey(through);
  left.AppendPage(rightPage);
  header_.pageCount--;
  result = WritePage(*parent, parent->Address());
  if (result == vqDatabaseError::kNoError) result = WritePage(left, left.Address());
  return result;
}

vqDatabaseError vqBtree::DeleteCore(vqBtreeKey* key, vqBtreeKey* work) {
  key->SetLink(0);
  path_.Drop();

  // Descent to the page that holds the key; the pages passed stay on the path.
  uint64_t address = Root();
  int level = 0;
  int slot = -1;
  for (;; ++level) {
    if (address == 0) return vqDatabaseError::kEntryNotFound;
    vqDatabaseError result = ReadPathPage(level, address);
    if (result != vqDatabaseError::kNoError) return result;
    const int compared = path_.Page(level)->Search(*key, work, &slot);
    path_.Slot(level) = slot;
    if (compared == 0) break;
    address = path_.Page(level)->ChildAt(slot);
  }

  vqBtreePage& page = *path_.Page(level);
  const uint64_t rightChild = page.ChildAt(slot);
  if (rightChild != 0) {
    // An inner page: the in-order successor (smallest key of the right subtree) takes its place.
    uint64_t next = rightChild;
    for (;;) {
      vqDatabaseError result = ReadPathPage(++level, next);
      if (result != vqDatabaseError::kNoError) return result;
      path_.Slot(level) = -1;
      if (path_.Page(level)->Leftmost() == 0) break;
      next = path_.Page(level)->Leftmost();
    }
    vqBtreePage& leaf = *path_.Page(level);
    if (leaf.Count() == 0) return vqDatabaseError::kBadIndexFile;
    leaf.GetKey(key, 0);
    leaf.RemoveKey(0);
    key->SetLink(rightChild);
    page.SetKey(*key, slot);
    vqDatabaseError result = MarkChange();
    if (result == vqDatabaseError::kNoError) result = WritePage(page, page.Address());
    if (result == vqDatabaseError::kNoError) result = WritePage(leaf, leaf.Address());
    if (result != vqDatabaseError::kNoError) return result;
  } else {
    page.RemoveKey(slot);
    // A leaf left below half a page is rebalanced: more pages change after this one.
    vqDatabaseError result = vqDatabaseError::kNoError;
    if (page.Count() < page.Capacity() / 2 && level > 0) result = MarkChange();
    if (result == vqDatabaseError::kNoError) result = WritePage(page, page.Address());
    if (result != vqDatabaseError::kNoError) return result;
  }
  header_.keyCount--;

  // Climb while the page just changed is below half and not the root: its parent rebalances it,
  // and the parent (which may have lost a key in a merge) is checked next.
  for (; level > 0 && path_.Page(level)->Count() < path_.Page(level)->Capacity() / 2; --level) {
    vqDatabaseError result =
        Rebalance(path_.Page(level - 1), path_.Slot(level - 1), path_.Page(level), work);
    if (result != vqDatabaseError::kNoError) return result;
  }
  vqBtreePage* root = path_.Page(0);
  if (level == 0 && root->Count() == 0 && Height() > 1) return CollapseRoot(root);
  return vqDatabaseError::kNoError;
}
