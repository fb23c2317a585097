// vqBtree: finding a key and walking the keys in order, on the pages of the path.
//
// The path holds one page per level from the root down to the current key. A step to the next key
// first visits the subtree right of the current key (down to its leftmost leaf), then takes the
// next slot of the page, and climbs when a page has no slot left. A slot whose key is not beyond
// the key given is passed by, so a walk never repeats a key, and every call is bounded by the
// pages the file can hold. A step from the key's own slot to the next slot of the same page skips
// that comparison when the page is known to hold the two in order (vqBtreePage::IsKnownAscending):
// the key class compared those same bytes before.
#include "support/database/btree.h"

vqDatabaseError vqBtree::ReadPathPage(int level, uint64_t address) {
  if (level >= Height()) return vqDatabaseError::kBadIndexFile;
  vqBtreePage* page = path_.Page(level, SlotSize(), Order());
  if (page == nullptr) return vqDatabaseError::kMemoryAllocation;
  return ReadPage(page, address, level + 1 == Height() ? Level::kLeaf : Level::kInner);
}

int64_t vqBtree::WalkBudget() const {
  const uint64_t blockSize = uint64_t(vqBtreePage::CapacityFor(Order())) * uint64_t(SlotSize()) +
                             kBtPageHeaderSize + file_->BlockOverhead();
  const uint64_t pages = (file_->FreeSpaceAddress() - file_->HeapStart()) / blockSize + 1;
  // Each page visited costs at most one pass per slot and one climb.
  return static_cast<int64_t>(pages) * (vqBtreePage::CapacityFor(Order()) + 2) + 2 * Height();
}

// Searches from the root for `key`, keeping the pages passed on the path. *found tells whether
// the key is stored; the path then ends at its slot.
vqDatabaseError vqBtree::SeekKey(const vqBtreeKey& key, vqBtreeKey* work, bool* found) {
  *found = false;
  path_.Drop();
  path_.SetDepth(0);
  uint64_t address = Root();
  for (int level = 0; address != 0; ++level) {
    vqDatabaseError result = ReadPathPage(level, address);
    if (result != vqDatabaseError::kNoError) return result;
    vqBtreePage* page = path_.Page(level);
    int slot;
    const int compared = page->Search(key, work, &slot);
    path_.Slot(level) = slot;
    path_.SetDepth(level + 1);
    if (compared == 0) {
      *found = true;
      return vqDatabaseError::kNoError;
    }
    address = page->ChildAt(slot);
  }
  return vqDatabaseError::kNoError;
}

// Moves the path to the next key in order and copies it into `key`. With `work` given, only a
// key greater than `key` counts (others are passed by); without it, the first key found. With
// `descend` the subtree right of the path's current slot comes first. `keyAtSlot` tells that
// `key` holds the bytes of the path's current slot. *found is false at the end of the tree.
vqDatabaseError vqBtree::StepForward(vqBtreeKey* key, vqBtreeKey* work, bool descend,
                                     bool keyAtSlot, bool* found) {
  *found = false;
  // The bound is worked out only for a step that passes more pages than a sound tree's steps
  // mostly do (WalkBudget is never below it).
  constexpr int64_t kStepsWithoutBound = 8;
  int64_t budget = 0;
  int level = path_.Depth() - 1;
  for (int64_t steps = 1;; ++steps) {
    if (steps > kStepsWithoutBound) {
      if (budget == 0) budget = WalkBudget();
      if (steps > budget) return vqDatabaseError::kBadIndexFile;
    }
    vqBtreePage* page = path_.Page(level);
    if (descend && page->Leftmost() != 0) {
      uint64_t address = page->ChildAt(path_.Slot(level));
      keyAtSlot = false;
      for (;;) {
        ++level;
        vqDatabaseError result = ReadPathPage(level, address);
        if (result != vqDatabaseError::kNoError) return result;
        page = path_.Page(level);
        path_.Slot(level) = -1;
        if (page->Leftmost() == 0) break;
        address = page->Leftmost();
      }
    }
    const int next = path_.Slot(level) + 1;
    if (next < page->Count()) {
      path_.Slot(level) = next;
      path_.SetDepth(level + 1);
      if (work == nullptr || (keyAtSlot && page->IsKnownAscending(next - 1))) {
        page->GetKey(key, next);
        *found = true;
        return vqDatabaseError::kNoError;
      }
      page->GetKey(work, next);
      if (work->IsGreater(*key)) {
        if (keyAtSlot && page->IsPacked()) {
          page->NoteAscending(next - 1);
          pages_.NoteAscending(page->Address(), *page);
        }
        key->CopyFrom(*work);
        *found = true;
        return vqDatabaseError::kNoError;
      }
      descend = true;  // not beyond the key given: pass it by, and its subtree next
      keyAtSlot = false;
      continue;
    }
    if (level == 0) {
      path_.SetDepth(0);
      return vqDatabaseError::kNoError;  // the end of the tree
    }
    --level;  // this page is done; its parent's slot after the child taken comes next
    descend = false;
    keyAtSlot = false;
  }
}

vqDatabaseError vqBtree::FindCore(vqBtreeKey* key, vqBtreeKey* work) {
  bool found = false;
  vqDatabaseError result = SeekKey(*key, work, &found);
  if (result != vqDatabaseError::kNoError) return result;
  if (!found) return vqDatabaseError::kEntryNotFound;
  const int level = path_.Depth() - 1;
  path_.Page(level)->GetKey(key, path_.Slot(level));
  return vqDatabaseError::kNoError;
}

vqDatabaseError vqBtree::FirstCore(vqBtreeKey* key, bool* found) {
  *found = false;
  path_.Drop();
  path_.SetDepth(0);
  vqDatabaseError result = ReadPathPage(0, Root());
  if (result != vqDatabaseError::kNoError) return result;
  path_.Slot(0) = -1;
  path_.SetDepth(1);
  return StepForward(key, nullptr, true, false, found);
}

vqDatabaseError vqBtree::NextCore(vqBtreeKey* key, vqBtreeKey* work, bool* found) {
  *found = false;
  const int level = path_.Depth() - 1;
  const bool onKey = path_.IsKept() && level >= 0 && path_.Slot(level) >= 0 &&
                     path_.Slot(level) < path_.Page(level)->Count() &&
                     path_.Page(level)->HoldsBytesOf(*key, path_.Slot(level));
  if (!onKey) {
    bool stored = false;
    vqDatabaseError result = SeekKey(*key, work, &stored);
    if (result != vqDatabaseError::kNoError) return result;
    if (!stored) return vqDatabaseError::kEntryNotFound;
  }
  return StepForward(key, work, true, onKey, found);
}
