// vqBtreePageCache: the pages of one tree as its file holds them, kept in memory so that finding
// and walking keys read the file only for pages not met since the last look at its header. A key
// is mostly a name padded with zeros to its field's size, so pages are held packed (btree_page.h):
// each key without its longest run of zero bytes. A tree of 100,000 keys of 272 bytes with names
// of about 50 characters (a 40 MiB index file with the program's order) then takes about 9 MiB.
//
// Invariants:
//   1. Only pages on the grid of page blocks are held: data addresses first + n * step, where
//      first is the data address of the first block of the heap and step the length of one page
//      block (every block of an index file is a page block of its tree, so every page lies on
//      it). A page elsewhere is read from the file each time.
//   2. A held page is the count, the leftmost child and the used slots of a live page block as
//      the file holds them: as last read from it or written to it by the owner.
//   3. The packed pages and the table of grid cells take at most kBudget bytes. A page that does
//      not fit lets go of pages not read since they came in or since the clock hand last passed
//      them, so that a walk over more pages than fit does not push out the pages near the root.
//   4. A page's known order (vqBtreePage::AscendingPairs) goes with its bytes: it is empty when
//      they come in, and only a page taken from the same bytes adds to it.
//   5. Its owner empties it whenever its file's read cache is emptied (a look at the file's
//      header, a failed write), lets go of the page of every block it frees, and gives it every
//      page it writes. Forgetting a page is always safe: it is read from the file again.
//
// Thread safety: none; the cache belongs to one tree object, used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/database/btree_page.h"

class vqBtreePageCache {
 public:
  // Most bytes held: packed pages (with their allocation) and the table of grid cells.
  static constexpr size_t kBudget = size_t{16} << 20;

  vqBtreePageCache() = default;
  ~vqBtreePageCache();
  vqBtreePageCache(const vqBtreePageCache&) = delete;
  vqBtreePageCache& operator=(const vqBtreePageCache&) = delete;

  // Sets the grid and the page shape (slots of `slotSize` bytes, `capacity` of them). A change
  // empties the cache. No failure.
  void Shape(uint64_t first, uint64_t step, int slotSize, int capacity);

  // True when the page at data address `address` is held; `page` (of the shape set) then reads
  // from a copy of it (vqBtreePage::TakePacked). False also when the page cannot take it.
  [[nodiscard]] bool Get(uint64_t address, vqBtreePage* page);
  // Holds the page image (12 header bytes, then the slots its count gives) for `address`,
  // replacing what was held there. With `evict` other pages are let go to make room; without it
  // the page is held only when it fits as things are. An address off the grid, a count outside
  // 0..capacity or memory that cannot be had leave the address unheld. No failure.
  void Put(uint64_t address, const uint8_t* image, bool evict);
  // True when `address` is on the grid (so that Put may hold it).
  bool OnGrid(uint64_t address) const { return CellOf(address) >= 0; }
  // The grid cell of `address` (its page's number), or -1 when it is off the grid.
  int64_t CellOf(uint64_t address) const;
  // True when a page is held for `address`.
  bool Holds(uint64_t address) const;
  // Keeps with the page held for `address` the neighbours `page` knows to be in order
  // (vqBtreePage::AscendingPairs), when `page` was taken from it. No failure.
  void NoteAscending(uint64_t address, const vqBtreePage& page);
  // Lets go of the page at `address`, if held.
  void Erase(uint64_t address);
  // Lets go of every page (the table's memory is kept).
  void Clear();

  // The grid step (0 before Shape).
  uint64_t Step() const { return step_; }
  // True when little room is left: pages read ahead would not be kept.
  bool IsFull() const { return BytesHeld() + kBudget / 64 > kBudget; }
  // Bytes held now, counted as for kBudget.
  size_t BytesHeld() const { return bytes_ + cellCount_ * sizeof(Cell); }

 private:
  struct Cell {
    uint8_t* packed = nullptr;  // malloc'd; null when not held
    uint32_t size = 0;          // bytes of `packed`
    bool used = false;          // read since it came in or the clock hand last passed
    uint64_t ascending = 0;     // the page's neighbours known to be in order
  };
  // The table of grid cells takes at most this share of the budget: a page further out is not
  // held.
  static constexpr size_t kMostCells = kBudget / 4 / sizeof(Cell);

  // Grows the table to hold cell `cell`. False when memory cannot be had.
  [[nodiscard]] bool Reach(size_t cell);
  // The buffer pages are packed in before they are copied out; false when memory cannot be had.
  [[nodiscard]] bool HasScratch();
  // Lets go of pages until `size` more bytes fit; false when they cannot.
  [[nodiscard]] bool MakeRoom(size_t size);
  void Drop(Cell* cell);

  Cell* cells_ = nullptr;  // malloc'd, cellCount_ entries
  std::unique_ptr<uint8_t[]> scratch_;  // MaxPackedSize bytes of the shape
  size_t cellCount_ = 0;
  size_t bytes_ = 0;  // packed pages with their allocation overhead
  size_t hand_ = 0;
  uint64_t first_ = 0;
  uint64_t step_ = 0;
  int slotSize_ = 0;
  int capacity_ = 0;
};
