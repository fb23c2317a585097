/*
 * Keeps packed copies of a tree's pages in a table indexed by grid cell, within a fixed byte
 * budget. Put packs a page image into a scratch buffer and stores a copy of the exact size; Get
 * copies it into a page and marks the cell used. When room runs out, a clock hand passes over the
 * cells, sparing marked ones once. Shape must come before pages can be held, since a step of 0
 * puts every address off the grid.
 */
#include "support/database/btree_page_cache.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "support/database/btree_page.h"
#include "support/database/format.h"
#include "support/text/little_endian.h"

namespace {

// What an allocation costs beyond the bytes asked for (counted against the budget).
constexpr size_t kPageAllocationOverhead = 16;

int32_t StoredCount(const uint8_t* image) {
  vqInt32 count;
  std::memcpy(&count, image + kBtPageCountFieldOffset, sizeof(count));
  return count.Get();
}

}  // namespace

vqBtreePageCache::~vqBtreePageCache() {
  Clear();
  std::free(cells_);
}

void vqBtreePageCache::Shape(uint64_t first, uint64_t step, int slotSize, int capacity) {
  if (first == first_ && step == step_ && slotSize == slotSize_ && capacity == capacity_) return;
  // Cell numbers and packed sizes depend on the shape, so nothing held under the old one may
  // remain.
  Clear();
  scratch_.reset();  // sized for the old shape
  first_ = first;
  step_ = step;
  slotSize_ = slotSize;
  capacity_ = capacity;
}

int64_t vqBtreePageCache::CellOf(uint64_t address) const {
  // Step 0 is ruled out before the division and smaller addresses before the subtraction could
  // wrap. With first 100 and step 50, address 200 is cell 2 and 210 is off the grid.
  if (step_ == 0 || address < first_ || (address - first_) % step_ != 0) return -1;
  const uint64_t cell = (address - first_) / step_;
  return cell < kMostCells ? static_cast<int64_t>(cell) : -1;
}

bool vqBtreePageCache::Holds(uint64_t address) const {
  const int64_t cell = CellOf(address);
  return cell >= 0 && static_cast<size_t>(cell) < cellCount_ && cells_[cell].packed != nullptr;
}

bool vqBtreePageCache::Reach(size_t cell) {
  if (cell < cellCount_) return true;
  size_t count = cellCount_ < 64 ? 64 : cellCount_ * 2;
  // Doubling may fall short of a distant cell: from 64 entries, cell 200 gives 201 rather than
  // 128.
  if (count <= cell) count = cell + 1;
  void* grown = std::realloc(cells_, count * sizeof(Cell));
  if (grown == nullptr) return false;
  // The table may have moved, so Cell pointers and references taken before this call no longer
  // hold.
  cells_ = static_cast<Cell*>(grown);
  for (size_t i = cellCount_; i < count; ++i) new (&cells_[i]) Cell();
  cellCount_ = count;
  return true;
}

void vqBtreePageCache::Drop(Cell* cell) {
  if (cell->packed == nullptr) return;
  std::free(cell->packed);
  // Takes back exactly the cost that Put added.
  bytes_ -= cell->size + kPageAllocationOverhead;
  *cell = Cell();
}

bool vqBtreePageCache::MakeRoom(size_t size) {
  // Two turns of the hand clear every use mark and then let go of every page, if need be.
  for (size_t steps = 0; BytesHeld() + size > kBudget; ++steps) {
    // With an empty table this returns at once, before cells_ is indexed.
    if (steps >= 2 * cellCount_) return false;
    if (hand_ >= cellCount_) hand_ = 0;
    Cell& cell = cells_[hand_++];
    if (cell.used) {
      cell.used = false;
    } else {
      Drop(&cell);
    }
  }
  return true;
}

bool vqBtreePageCache::Get(uint64_t address, vqBtreePage* page) {
  if (!Holds(address)) return false;
  Cell& cell = cells_[CellOf(address)];
  if (!page->TakePacked(cell.packed, cell.size)) return false;
  // Must follow TakePacked, which clears the page's bits.
  page->SetAscendingPairs(cell.ascending);
  cell.used = true;
  return true;
}

void vqBtreePageCache::NoteAscending(uint64_t address, const vqBtreePage& page) {
  if (!Holds(address)) return;
  Cell& cell = cells_[CellOf(address)];
  // The cell may have been refilled since the page was taken, and the bits hold only for identical
  // bytes.
  if (page.HoldsPacked(cell.packed, cell.size)) cell.ascending |= page.AscendingPairs();
}

void vqBtreePageCache::Put(uint64_t address, const uint8_t* image, bool evict) {
  const int64_t at = CellOf(address);
  if (at < 0) return;
  const size_t cellIndex = static_cast<size_t>(at);
  // The old copy goes first, so that each early return below leaves the address unheld instead of
  // stale.
  if (cellIndex < cellCount_) Drop(&cells_[cellIndex]);
  const int count = StoredCount(image);
  // The count is checked before packing because it sets how much PackImage reads and writes. Reach
  // comes before the budget test because a larger table counts against the budget too.
  if (count < 0 || count > capacity_ || !HasScratch() || !Reach(cellIndex)) return;
  const size_t size = vqBtreePage::PackImage(image, slotSize_, scratch_.get());
  const size_t cost = size + kPageAllocationOverhead;
  if (BytesHeld() + cost > kBudget && (!evict || !MakeRoom(cost))) return;
  auto* packed = static_cast<uint8_t*>(std::malloc(size));
  if (packed == nullptr) return;
  std::memcpy(packed, scratch_.get(), size);
  Cell& cell = cells_[cellIndex];
  cell.packed = packed;
  cell.size = static_cast<uint32_t>(size);
  cell.used = false;  // only a page read again is kept over the others
  cell.ascending = 0;
  bytes_ += cost;
}

bool vqBtreePageCache::HasScratch() {
  if (scratch_ == nullptr) {
    scratch_.reset(new (std::nothrow) uint8_t[vqBtreePage::MaxPackedSize(slotSize_, capacity_)]);
  }
  return scratch_ != nullptr;
}

void vqBtreePageCache::Erase(uint64_t address) {
  const int64_t cell = CellOf(address);
  // An address on the grid may still lie beyond the table's present end.
  if (cell >= 0 && static_cast<size_t>(cell) < cellCount_) Drop(&cells_[cell]);
}

void vqBtreePageCache::Clear() {
  for (size_t i = 0; i < cellCount_; ++i) Drop(&cells_[i]);
  hand_ = 0;
}
