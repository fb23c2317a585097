// vqBtreePage: one B-tree page in memory. The page image is kept exactly as stored (key count and
// leftmost child as little-endian bytes, then the slots), behind room for the block header, so
// that a page and its block header are read in one call.
//
// A page taken from the page cache is read from its packed image instead (TakePacked): each key
// without its longest run of zero bytes, most of a name field padded with zeros. Such a page
// answers every question (Count, Leftmost, ChildAt, GetKey, HoldsBytesOf, Search) but is not
// changed: Image() and the changing methods REQUIRE a page that is not packed (a page read from
// the file, or built in memory).
//
// Invariants: 0 <= Count() <= Capacity(); slots [0, Count()) are in ascending key order.
// Every method that adds slots REQUIRES the room for them; callers check the counts first
// (a page read from disk has already been checked against its capacity).
// Thread safety: none; a page belongs to one operation of one tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/database/btree_key.h"
#include "support/database/format.h"

class vqBtreePage {
 public:
  // Room kept in front of the page for the largest block header (revisions C and D).
  static constexpr size_t kBlockHeaderRoom = kDbBlockHeaderSize + kDbRecordLockHeaderSize;

  // A page for slots of `slotSize` bytes in a tree of `order`. The image is allocated without
  // throwing: check IsValid(). The address starts as kNoAddress, the count and leftmost as 0.
  vqBtreePage(int slotSize, int order);
  ~vqBtreePage();
  vqBtreePage(const vqBtreePage&) = delete;
  vqBtreePage& operator=(const vqBtreePage&) = delete;

  static constexpr uint64_t kNoAddress = ~uint64_t{0};
  // Keys a page holds: order - 1, or 4 for an order below 5.
  static int CapacityFor(int order) { return order < 5 ? 4 : order - 1; }

  bool IsValid() const { return image_ != nullptr; }
  int Capacity() const { return capacity_; }
  int SlotSize() const { return slotSize_; }
  int KeySize() const { return slotSize_ - static_cast<int>(kBtLinkSize); }
  // Bytes of the page on disk: capacity x slot size + 12.
  size_t DiskSize() const;
  uint64_t Address() const { return address_; }
  void SetAddress(uint64_t address) { address_ = address; }

  int32_t Count() const;
  void SetCount(int32_t count);
  uint64_t Leftmost() const;
  void SetLeftmost(uint64_t address);
  // Child link of `slot`; slot -1 gives the leftmost child. REQUIRES -1 <= slot < Count().
  uint64_t ChildAt(int slot) const;
  void SetLinkAt(int slot, uint64_t link);

  // Scans from the last slot down: 1 with the slot of the first key that `key` is greater than,
  // 0 with the slot of an equal key, -1 with slot -1 when `key` is below every key. `work` is
  // scratch space (it ends up holding the last slot compared).
  int Search(const vqBtreeKey& key, vqBtreeKey* work, int* slot) const;
  // Copies slot `slot` (link and key bytes) into `key`. REQUIRES 0 <= slot < Count().
  void GetKey(vqBtreeKey* key, int slot) const;
  // True when slot `slot` holds exactly the bytes of `key` (links are not compared).
  // REQUIRES 0 <= slot < Count().
  bool HoldsBytesOf(const vqBtreeKey& key, int slot) const;
  // Overwrites slot `slot` with `key`. REQUIRES 0 <= slot < Count().
  void SetKey(const vqBtreeKey& key, int slot);
  // Shifts slots from `slot` up by one and stores `key` there. REQUIRES Count() < Capacity(),
  // 0 <= slot <= Count().
  void InsertKey(const vqBtreeKey& key, int slot);
  // Removes slot `slot`, shifting the later slots down. REQUIRES 0 <= slot < Count().
  void RemoveKey(int slot);
  // Moves slots [position, Count()) to `other` (which is emptied first; its leftmost child is
  // kept); this page keeps `position` slots. REQUIRES 0 <= position <= Count().
  void MoveUpperTo(vqBtreePage* other, int position);
  // Appends all slots of `other`. REQUIRES Count() + other.Count() <= Capacity().
  void AppendPage(const vqBtreePage& other);

  // The stored image: the page's DiskSize() bytes (count, leftmost, slots).
  // REQUIRES: the page is not packed.
  uint8_t* Image();
  const uint8_t* Image() const;
  // The whole buffer, block-header room first (kBlockHeaderRoom + DiskSize() bytes). Bytes read
  // into it make the page an unpacked one.
  uint8_t* Buffer() {
    packed_ = false;
    ascendingPairs_ = 0;
    return image_;
  }

  // ---- Packed images ----
  // Layout: the 12 header bytes of the image, a u32 offset per slot, then per slot its link, where
  // its left-out zeros start and how many there are (u16 each), and the other key bytes. Packed
  // images live in memory only (native byte order for the offsets and the hole).
  //
  // Most bytes PackImage writes for pages of `capacity` slots of `slotSize` bytes.
  static size_t MaxPackedSize(int slotSize, int capacity);
  // Packs `image` (a stored page image; its count REQUIRED within 0..capacity) into `out`, which
  // REQUIRES MaxPackedSize bytes; returns the bytes written.
  static size_t PackImage(const uint8_t* image, int slotSize, uint8_t* out);
  // Makes the page read from a copy of the packed image `packed` (`size` bytes, as PackImage
  // wrote it for this page's shape). False when memory cannot be had (the page is then as it was).
  [[nodiscard]] bool TakePacked(const uint8_t* packed, size_t size);
  bool IsPacked() const { return packed_; }
  // Expands a packed page into its image, so that it can be changed. No failure.
  void Unpack();
  // True when this packed page holds the `size` bytes at `packed` (as TakePacked took them).
  bool HoldsPacked(const uint8_t* packed, size_t size) const;

  // ---- Neighbours known to be in order ----
  // Bit i stands for slots i and i + 1 of a packed page: the key class found slot i + 1 greater
  // than slot i. A key's order depends on its bytes alone, so what was found once holds for as
  // long as the page's bytes do; the page cache keeps the bits with the page. Pages of more than
  // kMostKnownPairs + 1 slots know nothing of their slots past it. Cleared whenever the page
  // takes other bytes.
  static constexpr int kMostKnownPairs = 64;
  bool IsKnownAscending(int slot) const {
    return slot >= 0 && slot < kMostKnownPairs && (ascendingPairs_ >> slot & 1) != 0;
  }
  void NoteAscending(int slot) {
    if (slot >= 0 && slot < kMostKnownPairs) ascendingPairs_ |= uint64_t{1} << slot;
  }
  uint64_t AscendingPairs() const { return ascendingPairs_; }
  void SetAscendingPairs(uint64_t pairs) { ascendingPairs_ = pairs; }

 private:
  // The packed slot `slot`'s bytes: its header, then the key bytes outside the hole.
  const uint8_t* PackedSlot(int slot) const;
  uint8_t* Slot(int slot) { return Image() + kBtPageSlotsOffset + size_t(slot) * slotSize_; }
  const uint8_t* Slot(int slot) const {
    return Image() + kBtPageSlotsOffset + size_t(slot) * slotSize_;
  }

  int capacity_;
  int slotSize_;
  uint64_t address_;
  uint8_t* image_;
  uint8_t* packedImage_;  // allocated on the first TakePacked
  size_t packedSize_;     // bytes of the packed image taken
  uint64_t ascendingPairs_;
  bool packed_;
};
