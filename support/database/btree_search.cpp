// vqBtree: the public operations and the read-only walks (find, first, next).
#include <cstring>

#include "support/database/btree.h"

int vqBtree::Insert(vqBtreeKey* key, vqBtreeKey* work, bool flush) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  const vqBtreeHeader before = header_;
  return Change(InsertCore(key, work), before, flush);
}

int vqBtree::Delete(vqBtreeKey* key, vqBtreeKey* work, bool flush) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  const vqBtreeHeader before = header_;
  return Change(DeleteCore(key, work), before, flush);
}

int vqBtree::Find(vqBtreeKey* key, vqBtreeKey* work, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (reload && RefreshHeader(headerAddress_, true) == 8) return 0;
  return Fail(FindCore(key, work)) == vqDatabaseError::kNoError ? 1 : 0;
}

int vqBtree::First(vqBtreeKey* key, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (reload && RefreshHeader(headerAddress_, true) == 8) return 0;
  bool found = false;
  return Fail(FirstCore(key, &found)) == vqDatabaseError::kNoError && found ? 1 : 0;
}

int vqBtree::Next(vqBtreeKey* key, vqBtreeKey* work, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (reload && RefreshHeader(headerAddress_, true) == 8) return 0;
  bool found = false;
  return Fail(NextCore(key, work, &found)) == vqDatabaseError::kNoError && found ? 1 : 0;
}

vqDatabaseError vqBtree::FindCore(vqBtreeKey* key, vqBtreeKey* work) {
  vqBtreePage page(SlotSize(), Order());
  if (!page.IsValid()) return vqDatabaseError::kMemoryAllocation;
  uint64_t address = Root();
  for (int depth = 1; address != 0; ++depth) {
    if (depth > Height()) return vqDatabaseError::kBadIndexFile;
    vqDatabaseError result = ReadPage(&page, address, depth == Height() ? Level::kLeaf
                                                                        : Level::kInner);
    if (result != vqDatabaseError::kNoError) return result;
    int slot;
    if (page.Search(*key, work, &slot) == 0) {
      page.GetKey(key, slot);
      return vqDatabaseError::kNoError;
    }
    address = page.ChildAt(slot);
  }
  return vqDatabaseError::kEntryNotFound;
}

vqDatabaseError vqBtree::FirstCore(vqBtreeKey* key, bool* found) {
  *found = false;
  if (KeyCount() == 0) return vqDatabaseError::kNoError;
  vqBtreePage page(SlotSize(), Order());
  if (!page.IsValid()) return vqDatabaseError::kMemoryAllocation;
  uint64_t address = Root();
  for (int depth = 1;; ++depth) {
    if (depth > Height()) return vqDatabaseError::kBadIndexFile;
    vqDatabaseError result = ReadPage(&page, address, depth == Height() ? Level::kLeaf
                                                                        : Level::kInner);
    if (result != vqDatabaseError::kNoError) return result;
    if (page.Leftmost() == 0) break;
    address = page.Leftmost();
  }
  if (page.Count() == 0) return vqDatabaseError::kEntryNotFound;
  page.GetKey(key, 0);
  *found = true;
  return vqDatabaseError::kNoError;
}

vqDatabaseError vqBtree::NextCore(vqBtreeKey* key, vqBtreeKey* work, bool* found) {
  *found = false;
  vqBtreePage page(SlotSize(), Order());
  if (!page.IsValid()) return vqDatabaseError::kMemoryAllocation;
  // The nearest ancestor with a key after the path taken through it.
  uint64_t ancestor = 0;
  int ancestorSlot = 0;
  uint64_t address = Root();
  for (int depth = 1; address != 0; ++depth) {
    if (depth > Height()) return vqDatabaseError::kBadIndexFile;
    const Level level = depth == Height() ? Level::kLeaf : Level::kInner;
    vqDatabaseError result = ReadPage(&page, address, level);
    if (result != vqDatabaseError::kNoError) return result;
    int slot;
    const int compared = page.Search(*key, work, &slot);
    if (compared == 0) {
      const uint64_t child = page.ChildAt(slot);
      if (child != 0) {
        // The smallest key of the right subtree.
        uint64_t next = child;
        for (int below = depth + 1;; ++below) {
          if (below > Height()) return vqDatabaseError::kBadIndexFile;
          result = ReadPage(&page, next, below == Height() ? Level::kLeaf : Level::kInner);
          if (result != vqDatabaseError::kNoError) return result;
          if (page.Leftmost() == 0) break;
          next = page.Leftmost();
        }
        if (page.Count() == 0) return vqDatabaseError::kEntryNotFound;
        page.GetKey(key, 0);
      } else if (slot < page.Count() - 1) {
        page.GetKey(key, slot + 1);
      } else if (ancestor != 0) {
        result = ReadPage(&page, ancestor, Level::kInner);
        if (result != vqDatabaseError::kNoError) return result;
        if (ancestorSlot + 1 >= page.Count()) return vqDatabaseError::kEntryNotFound;
        page.GetKey(key, ancestorSlot + 1);
      } else {
        return vqDatabaseError::kNoError;  // the last key: the listing ends
      }
      *found = true;
      return vqDatabaseError::kNoError;
    }
    if (slot < page.Count() - 1) {
      ancestor = address;
      ancestorSlot = slot;
    }
    address = page.ChildAt(slot);
  }
  return vqDatabaseError::kEntryNotFound;
}
