// vqBtreePath: the pages on the way from a tree's root down to one position, held in memory, with
// the slot taken through each page. Level 0 is the root. A walk keeps it between calls so that the
// next step works on pages already read; a change to the tree drops it.
//
// Per level: the page image and the slot (at the last level the slot of the current key; above it
// the child taken, -1 for the leftmost child).
//
// Thread safety: none; the path belongs to one tree object.
#pragma once

#include "support/database/btree_page.h"
#include "support/database/format.h"

class vqBtreePath {
 public:
  vqBtreePath() = default;
  ~vqBtreePath();
  vqBtreePath(const vqBtreePath&) = delete;
  vqBtreePath& operator=(const vqBtreePath&) = delete;

  // The page of `level`, allocated on first use for slots of `slotSize` in a tree of `order`
  // (pages of another shape are replaced). Null when memory cannot be had.
  // REQUIRES 0 <= level < kBtMaxHeight.
  vqBtreePage* Page(int level, int slotSize, int order);
  vqBtreePage* Page(int level) { return pages_[level]; }

  int Depth() const { return depth_; }
  void SetDepth(int depth) { depth_ = depth; }
  int& Slot(int level) { return slots_[level]; }

  // Kept between calls only while the tree is unchanged.
  bool IsKept() const { return kept_; }
  void Keep() { kept_ = true; }
  void Drop() { kept_ = false; }

 private:
  vqBtreePage* pages_[kBtMaxHeight] = {};
  int slots_[kBtMaxHeight] = {};
  int depth_ = 0;
  bool kept_ = false;
};
