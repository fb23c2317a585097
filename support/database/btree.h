// vqBtree: a disk B-tree of fixed-size keys kept in a vqDatabase file (the index file). One file
// holds one or more trees; their 32-byte headers lie side by side in the file's static area
// (FORMAT.md). Keys are vqBtreeKey objects; insert refuses duplicates, find is exact, First/Next
// list the keys in order, and delete rebalances by borrowing from or merging with a sibling.
//
// Invariants of a stored tree (a header or page that breaks one is refused with kBadIndexFile):
//   1. 5 <= order <= 1024; slot size = the key class's size + 8; 1 <= height <= 64;
//      key count >= 0; page count >= 1; the trees' headers fit before the heap start.
//   2. Every page is the data of a live block large enough for a full page, holds 0 to
//      capacity keys, and lies at depth 1 (root) to height. Pages at depth < height have non-zero
//      child links in every slot and as leftmost child; pages at the height have none.
//   3. Every descent counts levels, so a link that points back up can never loop.
//   4. Pages are written as soon as they change; after every Insert or Delete that changed the
//      tree the header is written too (not forced to disk), so the file never names a freed root.
//   5. Blocks that an insert needs are allocated before any page is written: a failed allocation
//      changes nothing.
//   6. A change that writes more than one page first writes the header with the key count
//      kBtChangeMark; the header written at its end clears it. A tree whose change was cut short
//      (the process stopped, or a write failed) therefore keeps the mark, and loading its header
//      refuses it with kBadIndexFile so that its owner rebuilds the index. After a change failed
//      once it had begun to write, the object changes nothing more (kBadIndexFile), leaves the
//      header on disk as it is (with its mark, if any) and still finds and walks.
//   7. Loading a header reads every page of the tree (each checked as above, none reached twice)
//      and refuses the tree (kBadIndexFile) when the pages hold another number of keys or pages
//      than the header says: a change of one page stopped before its header write, or a page
//      write cut short half-way, leaves exactly that.
//   8. Next returns only a key strictly greater than the one given, and every First and Next
//      reads a bounded number of pages, so a walk over a damaged tree ends (at worst with an
//      error) instead of repeating keys.
//
//   9. Every page is read through the tree's page cache (btree_page_cache.h), which is emptied
//      whenever the file's read cache is (database.h, invariant 5), and which takes every page
//      written and lets go of every page block freed: what Find, First and Next return, and what
//      Insert and Delete decide on, is the file as of the last look at its header (Open, a
//      reload) with this object's own changes. A writer that shares the file with others looks
//      again under its lock before it changes anything (as the stored lists do); the tree header
//      it writes comes from that look too. A page missing from the cache is read from the file
//      with the page blocks after it, which the cache takes as well.
//
// Thread safety: none; one object is used by one thread at a time. Two objects on the same file
// see each other's changes through the reload flags (RefreshHeader).
#pragma once

#include <cstdint>
#include <memory>

#include "support/database/btree_key.h"
#include "support/database/btree_page.h"
#include "support/database/btree_page_cache.h"
#include "support/database/btree_path.h"
#include "support/database/database.h"
#include "support/text/little_endian.h"

struct vqBtreeHeader {
  vqInt32 order;
  vqInt32 slotSize;
  vqInt32 keyCount;
  vqInt32 pageCount;
  vqInt32 height;
  vqInt64 root;
  vqInt32 treeCount;
};
static_assert(sizeof(vqBtreeHeader) == kBtHeaderSize && alignof(vqBtreeHeader) == 1);

// What vqBtree::RefreshHeader returns when the header cannot be read (or is not taken).
inline constexpr int kBtRefreshFailed = 8;

class vqBtree {
 public:
  // A closed tree for keys of `prototype`'s class and the given order (used by Create).
  vqBtree(const vqBtreeKey& prototype, int order);
  // Closes (see Close).
  virtual ~vqBtree();
  vqBtree(const vqBtree&) = delete;
  vqBtree& operator=(const vqBtree&) = delete;

  // Creates the index file `name` with `trees` empty trees (below 1 counts as 1) and puts the
  // object on tree 0. Returns 0; kMemoryAllocation; kBadKeyDefinition (order outside 5..1024 or
  // a key size the format cannot hold); kBadIndexFileNumber (more trees than fit); or the file's
  // code. On failure the object is closed. Calling thread only.
  [[nodiscard]] vqDatabaseError Create(const char* name, int trees, char revision);
  // Opens the index file and reads tree 0's header and every page. Returns 0; kMemoryAllocation;
  // the file's code; kBadIndexFile (the header or a page breaks the invariants above, or a change
  // was cut short: invariants 6 and 7). On failure the object is closed and nothing was written
  // to the file.
  [[nodiscard]] vqDatabaseError Open(const char* name, bool writable);
  // Writes the header (when writable) and closes the file. Returns 0 or the header write's code
  // (the file is then kept open, so the caller may retry); kNullPointer without a file counts as
  // closed and gives 0.
  [[nodiscard]] vqDatabaseError Close();
  // Optionally writes the header, then flushes the file. Returns 0, kNullPointer or a file code.
  [[nodiscard]] vqDatabaseError Flush(bool writeHeaderFirst);
  // Optionally flushes (with the header), then moves to the tree whose header is at `address`
  // and reads it and its pages as Open does. Returns 0, kNullPointer, the file's code, or
  // kBadIndexFile (the address is not a tree header slot, or that tree is damaged or was cut
  // short: the object then stays on its old tree).
  [[nodiscard]] vqDatabaseError SetHeaderAddress(uint64_t address, bool flushFirst);
  // Reads the 32 bytes at `address` (which becomes the header address) and compares them with
  // the image: 0 when all agree, else the number (1 to 7, table order) of the last field that
  // differs, kBtRefreshFailed (8) when the read fails. With `reload` a difference reloads the
  // header (a damaged or marked header read this way is not taken: the result is then
  // kBtRefreshFailed); only the header is checked.
  [[nodiscard]] int RefreshHeader(uint64_t address, bool reload);

  // Each returns 1 on success and 0 on failure with the code in LastError(). `work` is an object
  // of the same key class used as scratch; `key` may hold another key on return.
  // Insert: kDuplicateEntry when present. Find: copies the stored slot into `key`;
  // kEntryNotFound. First: the smallest key; 0 without an error code when the tree is empty.
  // Next: the key after `key`; 0 without an error code after the last; kEntryNotFound when `key`
  // is not stored. Delete: kEntryNotFound. Damage gives kBadIndexFile; the file's codes pass.
  // Insert and Delete give kBadIndexFile without touching the file once a change of this object
  // was cut short (invariant 6).
  // Walking: Find, First and Next keep the pages from the root to the key they return, and a Next
  // given that key again steps on from them, reading a page only where the walk leaves the ones
  // it holds; any other key is searched from the root. The pages are let go by Insert, Delete,
  // Create, Open, Close, a move to another tree and a reload: with `reload` the header is read
  // again (emptying the file's read cache) and the call starts from the root, which is how a
  // change made through another object or process is seen (without it, a walk goes on over the
  // pages it holds and those read since the last look, invariant 9).
  [[nodiscard]] int Insert(vqBtreeKey* key, vqBtreeKey* work, bool flush);
  [[nodiscard]] int Find(vqBtreeKey* key, vqBtreeKey* work, bool reload);
  [[nodiscard]] int First(vqBtreeKey* key, bool reload);
  [[nodiscard]] int Next(vqBtreeKey* key, vqBtreeKey* work, bool reload);
  [[nodiscard]] int Delete(vqBtreeKey* key, vqBtreeKey* work, bool flush);

  // The code of the last operation (kNullPointer without a file).
  vqDatabaseError LastError() const;
  vqDatabase* File() { return file_; }
  uint64_t HeaderAddress() const { return headerAddress_; }
  int Order() const { return header_.order.Get(); }
  int SlotSize() const { return header_.slotSize.Get(); }
  int KeyCount() const { return header_.keyCount.Get(); }
  int PageCount() const { return header_.pageCount.Get(); }
  int Height() const { return header_.height.Get(); }
  uint64_t Root() const { return static_cast<uint64_t>(header_.root.Get()); }
  int TreeCount() const { return header_.treeCount.Get(); }

 private:
  enum class Level { kAny, kInner, kLeaf };

  [[nodiscard]] vqDatabaseError InitHeader(bool create, uint64_t address, int trees, bool flush);
  [[nodiscard]] vqDatabaseError WriteHeader();
  [[nodiscard]] vqDatabaseError ReadHeader();
  [[nodiscard]] vqDatabaseError ValidateHeader(const vqBtreeHeader& header, uint64_t address) const;
  [[nodiscard]] vqDatabaseError WritePage(const vqBtreePage& page, uint64_t address);
  [[nodiscard]] vqDatabaseError ReadPage(vqBtreePage* page, uint64_t address, Level level);
  // Reads the block header and page at `address` into `page` (not checked yet), with the page
  // blocks that follow it (handed to the page cache).
  [[nodiscard]] vqDatabaseError ReadPageBlock(vqBtreePage* page, uint64_t address);
  // Empties the page cache when the file's read cache has been emptied since it was last used.
  void SyncPages();
  // The page cache, synchronised and shaped for pages like `page`.
  vqBtreePageCache& Pages(const vqBtreePage& page);
  // True when `block`, the block header in front of a page like `page`, is a live block that
  // holds the whole page.
  bool HoldsPage(const BlockHeader& block, const vqBtreePage& page) const;
  // The buffer of ReadPageBlock's read-ahead; false when memory cannot be had.
  [[nodiscard]] bool HasReadAheadBuffer();
  // Frees the page block at `address` (its page leaves the cache); false with the file's code.
  [[nodiscard]] bool FreePage(uint64_t address);
  // Walks every page of the tree `header` describes and counts its keys and pages (invariant 7).
  [[nodiscard]] vqDatabaseError CountPages(const vqBtreeHeader& header, int64_t* keys,
                                           int64_t* pages);
  // Writes the header with the change mark before a change of several pages (invariant 6).
  [[nodiscard]] vqDatabaseError MarkChange();
  // Writes `image` as the tree's header at its address.
  [[nodiscard]] vqDatabaseError WriteHeaderImage(const vqBtreeHeader& image);
  vqDatabaseError Fail(vqDatabaseError code);
  [[nodiscard]] vqDatabaseError NewRoot(vqBtreeKey* key, uint64_t address, vqBtreePage* page);
  [[nodiscard]] vqDatabaseError CollapseRoot(vqBtreePage* page);
  [[nodiscard]] vqDatabaseError InsertCore(vqBtreeKey* key, vqBtreeKey* work);
  [[nodiscard]] vqDatabaseError DeleteCore(vqBtreeKey* key, vqBtreeKey* work);
  [[nodiscard]] vqDatabaseError FindCore(vqBtreeKey* key, vqBtreeKey* work);
  [[nodiscard]] vqDatabaseError FirstCore(vqBtreeKey* key, bool* found);
  [[nodiscard]] vqDatabaseError NextCore(vqBtreeKey* key, vqBtreeKey* work, bool* found);
  // The walk on the path (btree_walk.cpp).
  [[nodiscard]] vqDatabaseError ReadPathPage(int level, uint64_t address);
  [[nodiscard]] vqDatabaseError SeekKey(const vqBtreeKey& key, vqBtreeKey* work, bool* found);
  [[nodiscard]] vqDatabaseError StepForward(vqBtreeKey* key, vqBtreeKey* work, bool descend,
                                            bool keyAtSlot, bool* found);
  int64_t WalkBudget() const;
  // With `reload`: lets the path go and reloads the header; false when that fails.
  [[nodiscard]] bool Reload(bool reload);
  [[nodiscard]] vqDatabaseError Rebalance(vqBtreePage* parent, int slot, vqBtreePage* child,
                                          vqBtreeKey* work);
  // Runs Insert's or Delete's core on whole pages, then Change.
  int RunChange(vqDatabaseError (vqBtree::*core)(vqBtreeKey*, vqBtreeKey*), vqBtreeKey* key,
                vqBtreeKey* work, bool flush);
  // Ends a change whose core returned `code`: writes the header when the tree changed (invariant
  // 4) unless the change was cut short after its mark (invariant 6).
  int Change(vqDatabaseError code, const vqBtreeHeader& before, bool flush);
  void Destroy();
  // Keeps `image` as the header the file holds at `address` (read there or written there), so
  // that Close writes the header only when this object changed it: another writer of the file
  // may have moved the header on since.
  void NoteHeaderOnDisk(const vqBtreeHeader& image, uint64_t address);
  bool HeaderUnwritten() const;

  vqDatabase* file_;
  uint64_t headerAddress_;
  vqBtreeHeader header_;
  vqBtreeHeader headerOnDisk_;
  uint64_t headerOnDiskAddress_;  // 0: not known (after a failed write, or before any)
  int keySize_;
  vqDatabaseError closedError_;
  vqBtreePath path_;
  vqBtreePageCache pages_;
  uint64_t pagesGeneration_;  // the file's read generation the page cache belongs to
  std::unique_ptr<uint8_t[]> readAhead_;
  bool marked_;   // the current change has written the change mark
  bool writing_;  // the current change has begun to write pages
  bool changing_;  // inside Insert or Delete: pages are read whole (they may be changed)
  bool damaged_;  // a change failed after it began to write: nothing more is written
};
