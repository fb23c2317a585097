/*
 * Reads and edits one B-tree page that exists in one of two forms: the plain image as stored on
 * disk, or a packed copy in which each key lacks its longest run of zeros. The reading methods
 * pick the form by packed_, while the changing ones go through Image() and so need the plain form.
 * PackImage writes the packed form, TakePacked makes a page read from it, and Unpack restores the
 * plain image so that the page can be changed. ExpandSlot reverses what PackImage does to one
 * slot, so the two must agree on the layout.
 */
#include "support/database/btree_page.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "support/database/zero_bytes.h"
#include "support/text/little_endian.h"

namespace {

// The header of each slot of a packed image.
struct PackedSlotHeader {
  uint8_t link[kBtLinkSize];
  uint16_t holeStart;
  uint16_t holeLength;
};
// The header is copied to and from packed images as raw bytes, so it must have no padding: 8 link
// bytes and two 16-bit fields make 12.
static_assert(sizeof(PackedSlotHeader) == 12);

// True when all `size` bytes at `bytes` are zero: the first is, and each equals the one before.
bool IsZeroRun(const uint8_t* bytes, size_t size) {
  // Testing for size 0 first keeps bytes[0] unread and size - 1 from wrapping around.
  return size == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, size - 1) == 0);
}

// The longest run of zero bytes in `bytes` (the first of equal ones); length 0 when none.
void LongestZeroRun(const uint8_t* bytes, size_t size, size_t* start, size_t* length) {
  *start = 0;
  *length = 0;
  size_t i = 0;
  while (i < size) {
    const void* zero = std::memchr(bytes + i, 0, size - i);
    if (zero == nullptr) return;
    i = static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
    // Zeros a word at a time: a name field is mostly padding.
    const size_t end = ZeroRunEnd(bytes, size, i + 1);
    // Strictly longer, so the first of equal runs stays: the bytes 5 0 0 7 0 0 give start 1 and
    // length 2.
    if (end - i > *length) {
      *start = i;
      *length = end - i;
    }
    i = end;
  }
}

// Writes the link and the `keySize` key bytes of the packed slot at `packed`.
void ExpandSlot(const uint8_t* packed, size_t keySize, uint8_t link[kBtLinkSize], uint8_t* key) {
  PackedSlotHeader header;
  std::memcpy(&header, packed, sizeof(header));
  const uint8_t* bytes = packed + sizeof(header);
  // Index of the first key byte behind the hole. With 8 key bytes, holeStart 3 and holeLength 4 it
  // is 7: three stored bytes go in front, four zeros follow, and the fourth stored byte lands at
  // 7.
  const size_t after = size_t(header.holeStart) + header.holeLength;
  std::memcpy(link, header.link, kBtLinkSize);
  std::memcpy(key, bytes, header.holeStart);
  std::memset(key + header.holeStart, 0, header.holeLength);
  std::memcpy(key + after, bytes + header.holeStart, keySize - after);
}

int32_t LoadCount(const uint8_t* header) {
  vqInt32 value;
  std::memcpy(&value, header + kBtPageCountFieldOffset, sizeof(value));
  return value.Get();
}

uint64_t LoadLink(const uint8_t* at) {
  vqInt64 value;
  std::memcpy(&value, at, sizeof(value));
  return static_cast<uint64_t>(value.Get());
}

void StoreLink(uint8_t* at, uint64_t link) {
  const vqInt64 value(static_cast<int64_t>(link));
  std::memcpy(at, &value, sizeof(value));
}

}  // namespace

vqBtreePage::vqBtreePage(int slotSize, int order)
    : capacity_(CapacityFor(order)),
      slotSize_(slotSize),
      address_(kNoAddress),
      image_(nullptr),
      packedImage_(nullptr),
      packedSize_(0),
      ascendingPairs_(0),
      packed_(false) {
  if (slotSize_ < static_cast<int>(kBtLinkSize) || slotSize_ > kBtMaxSlotSize ||
      order > kBtMaxOrder) {
    // image_ stays null, which is how IsValid() reports a refused shape.
    return;
  }
  // The zeros from calloc make a new page read as count 0 with leftmost child 0.
  image_ = static_cast<uint8_t*>(std::calloc(1, kBlockHeaderRoom + DiskSize()));
}

vqBtreePage::~vqBtreePage() {
  std::free(image_);
  std::free(packedImage_);
}

uint8_t* vqBtreePage::Image() {
  assert(!packed_);
  return image_ + kBlockHeaderRoom;
}

const uint8_t* vqBtreePage::Image() const {
  assert(!packed_);
  return image_ + kBlockHeaderRoom;
}

size_t vqBtreePage::MaxPackedSize(int slotSize, int capacity) {
  // An upper bound, reached by no page with slots: the link is counted in both the slot header and
  // slotSize. Four slots of 24 bytes give 12 + 4 * (4 + 12 + 24) = 172, while keys without zeros
  // fill 140.
  return kBtPageHeaderSize +
         size_t(capacity) * (sizeof(uint32_t) + sizeof(PackedSlotHeader) + size_t(slotSize));
}

size_t vqBtreePage::PackImage(const uint8_t* image, int slotSize, uint8_t* out) {
  const int count = LoadCount(image);
  const size_t keySize = size_t(slotSize) - kBtLinkSize;
  std::memcpy(out, image, kBtPageHeaderSize);
  // Slot data starts behind the offset table, so with 3 slots the first offset is 12 + 3 * 4 = 24.
  size_t size = kBtPageHeaderSize + size_t(count) * sizeof(uint32_t);
  const uint8_t* slot = image + kBtPageSlotsOffset;
  for (int i = 0; i < count; ++i, slot += slotSize) {
    const uint32_t offset = static_cast<uint32_t>(size);
    std::memcpy(out + kBtPageHeaderSize + size_t(i) * sizeof(offset), &offset, sizeof(offset));
    const uint8_t* key = slot + kBtLinkSize;
    size_t start;
    size_t length;
    LongestZeroRun(key, keySize, &start, &length);
    PackedSlotHeader header;
    std::memcpy(header.link, slot, kBtLinkSize);
    header.holeStart = static_cast<uint16_t>(start);
    header.holeLength = static_cast<uint16_t>(length);
    std::memcpy(out + size, &header, sizeof(header));
    size += sizeof(header);
    // The bytes before and behind the hole are stored back to back; a key without zeros has length
    // 0 and is stored whole.
    std::memcpy(out + size, key, start);
    std::memcpy(out + size + start, key + start + length, keySize - start - length);
    size += keySize - length;
  }
  return size;
}

bool vqBtreePage::TakePacked(const uint8_t* packed, size_t size) {
  if (packedImage_ == nullptr) {
    // Sized for the largest packed image of this shape, so later calls can reuse the buffer.
    packedImage_ = static_cast<uint8_t*>(std::malloc(MaxPackedSize(slotSize_, capacity_)));
    if (packedImage_ == nullptr) return false;
  }
  assert(size <= MaxPackedSize(slotSize_, capacity_));
  std::memcpy(packedImage_, packed, size);
  packedSize_ = size;
  // The bits described the previous bytes; a caller that knows the order of the new ones sets them
  // after this call.
  ascendingPairs_ = 0;
  packed_ = true;
  return true;
}

bool vqBtreePage::HoldsPacked(const uint8_t* packed, size_t size) const {
  // Equal sizes are checked first, so memcmp stays within the bytes taken.
  return packed_ && size == packedSize_ && std::memcmp(packedImage_, packed, size) == 0;
}

const uint8_t* vqBtreePage::PackedSlot(int slot) const {
  uint32_t offset;
  std::memcpy(&offset, packedImage_ + kBtPageHeaderSize + size_t(slot) * sizeof(offset),
              sizeof(offset));
  return packedImage_ + offset;
}

size_t vqBtreePage::DiskSize() const {
  return size_t(capacity_) * size_t(slotSize_) + kBtPageHeaderSize;
}

int32_t vqBtreePage::Count() const {
  // Both forms begin with the same header bytes, so one reader serves both. The plain image is
  // addressed directly because Image() asserts that the page is not packed.
  return LoadCount(packed_ ? packedImage_ : image_ + kBlockHeaderRoom);
}

void vqBtreePage::SetCount(int32_t count) {
  const vqInt32 value(count);
  std::memcpy(Image() + kBtPageCountFieldOffset, &value, sizeof(value));
}

uint64_t vqBtreePage::Leftmost() const {
  return LoadLink((packed_ ? packedImage_ : image_ + kBlockHeaderRoom) + kBtPageLeftmostOffset);
}

void vqBtreePage::SetLeftmost(uint64_t address) { StoreLink(Image() + kBtPageLeftmostOffset, address); }

uint64_t vqBtreePage::ChildAt(int slot) const {
  assert(slot >= -1 && slot < Count());
  if (slot < 0) return Leftmost();
  return LoadLink(packed_ ? PackedSlot(slot) : Slot(slot));
}

void vqBtreePage::SetLinkAt(int slot, uint64_t link) {
  assert(slot >= 0 && slot < Count());
  StoreLink(Slot(slot), link);
}

// Binary search, which relies on the slots being in ascending order. Among keys 10, 20, 30, a
// search for 25 compares 20, then 30, and gives slot 1 with result 1, so the child to follow is
// the one linked from 20.
int vqBtreePage::Search(const vqBtreeKey& key, vqBtreeKey* work, int* slot) const {
  // Halving: slots below `low` hold keys below `key`, slots from `high` on keys above it.
  int low = 0;
  int high = Count();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    GetKey(work, middle);
    if (key.IsGreater(*work)) {
      low = middle + 1;
    } else if (key.IsEqual(*work)) {
      *slot = middle;
      return 0;
    } else {
      high = middle;
    }
  }
  *slot = low - 1;
  // low is now the number of slots below the key. If it is 0, as on an empty page, the slot is -1,
  // which ChildAt takes as the leftmost child.
  return low == 0 ? -1 : 1;
}

void vqBtreePage::GetKey(vqBtreeKey* key, int slot) const {
  assert(slot >= 0 && slot < Count());
  const size_t keySize = static_cast<size_t>(KeySize());
  if (!packed_) {
    const uint8_t* at = Slot(slot);
    key->SetLink(LoadLink(at));
    std::memcpy(key->Bytes(), at + kBtLinkSize, keySize);
    return;
  }
  uint8_t link[kBtLinkSize];
  ExpandSlot(PackedSlot(slot), keySize, link, key->Bytes());
  key->SetLink(LoadLink(link));
}

void vqBtreePage::Unpack() {
  if (!packed_) return;
  uint8_t* image = image_ + kBlockHeaderRoom;
  std::memcpy(image, packedImage_, kBtPageHeaderSize);
  // Count() and PackedSlot() must still read the packed image here, so packed_ is cleared only
  // after the last slot is expanded.
  const int count = Count();
  const size_t keySize = static_cast<size_t>(KeySize());
  uint8_t* slot = image + kBtPageSlotsOffset;
  for (int i = 0; i < count; ++i, slot += slotSize_) {
    ExpandSlot(PackedSlot(i), keySize, slot, slot + kBtLinkSize);
  }
  packed_ = false;
  ascendingPairs_ = 0;
}

bool vqBtreePage::HoldsBytesOf(const vqBtreeKey& key, int slot) const {
  assert(slot >= 0 && slot < Count());
  const size_t keySize = static_cast<size_t>(KeySize());
  if (!packed_) return std::memcmp(Slot(slot) + kBtLinkSize, key.Bytes(), keySize) == 0;
  const uint8_t* at = PackedSlot(slot);
  PackedSlotHeader header;
  std::memcpy(&header, at, sizeof(header));
  const uint8_t* bytes = at + sizeof(header);
  const uint8_t* theirs = key.Bytes();
  const size_t after = size_t(header.holeStart) + header.holeLength;
  // Compares without expanding the slot: the part before the hole, the part behind it, and then
  // the key's own bytes in the hole, which must all be zero.
  return std::memcmp(theirs, bytes, header.holeStart) == 0 &&
         std::memcmp(theirs + after, bytes + header.holeStart, keySize - after) == 0 &&
         IsZeroRun(theirs + header.holeStart, header.holeLength);
}

void vqBtreePage::SetKey(const vqBtreeKey& key, int slot) {
  assert(slot >= 0 && slot < Count());
  uint8_t* at = Slot(slot);
  StoreLink(at, key.Link());
  std::memcpy(at + kBtLinkSize, key.Bytes(), static_cast<size_t>(KeySize()));
}

void vqBtreePage::InsertKey(const vqBtreeKey& key, int slot) {
  const int count = Count();
  assert(count < capacity_ && slot >= 0 && slot <= count);
  // The ranges overlap, hence memmove. Inserting at slot == count moves nothing.
  std::memmove(Slot(slot + 1), Slot(slot), size_t(count - slot) * slotSize_);
  // The count grows before SetKey, which asserts slot < Count() and would refuse a key appended at
  // the end.
  SetCount(count + 1);
  SetKey(key, slot);
}

void vqBtreePage::RemoveKey(int slot) {
  const int count = Count();
  assert(slot >= 0 && slot < count);
  // Removing slot 1 of 5 moves the 3 slots behind it; the removed slot's link is lost with it, so
  // a caller that needs the link reads it first.
  std::memmove(Slot(slot), Slot(slot + 1), size_t(count - slot - 1) * slotSize_);
  SetCount(count - 1);
}

void vqBtreePage::MoveUpperTo(vqBtreePage* other, int position) {
  const int count = Count();
  assert(position >= 0 && position <= count && other->slotSize_ == slotSize_);
  const int moved = count - position;
  // With 7 slots and position 4, slots 4 to 6 become slots 0 to 2 of the other page and 4 stay
  // here. The pages must be distinct, and the other needs room for the moved slots, which is not
  // asserted.
  std::memcpy(other->Slot(0), Slot(position), size_t(moved) * slotSize_);
  other->SetCount(moved);
  SetCount(position);
}

void vqBtreePage::AppendPage(const vqBtreePage& other) {
  const int count = Count();
  const int more = other.Count();
  assert(count + more <= capacity_ && other.slotSize_ == slotSize_);
  // Only slots are copied: the other page's leftmost child is not carried over, and neither page
  // may be packed.
  std::memcpy(Slot(count), other.Slot(0), size_t(more) * slotSize_);
  SetCount(count + more);
}
