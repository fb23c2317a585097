/*
 * Owns one page per level of a path: Page creates it on demand and replaces it when the slot size
 * or capacity differs, and the destructor frees them all.
 */
#include "support/database/btree_path.h"

#include <new>

vqBtreePath::~vqBtreePath() {
  for (vqBtreePage* page : pages_) delete page;
}

vqBtreePage* vqBtreePath::Page(int level, int slotSize, int order) {
  // A reference to the array entry, so the assignments below update the path itself.
  vqBtreePage*& page = pages_[level];
  if (page != nullptr &&
      (page->SlotSize() != slotSize || page->Capacity() != vqBtreePage::CapacityFor(order))) {
    delete page;
    page = nullptr;
  }
  if (page == nullptr) {
    page = new (std::nothrow) vqBtreePage(slotSize, order);
    if (page != nullptr && !page->IsValid()) {
      delete page;
      page = nullptr;
    }
  }
  return page;
}
