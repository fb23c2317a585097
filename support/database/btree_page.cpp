#include "support/database/btree_page.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "support/text/little_endian.h"

namespace {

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
    : capacity_(CapacityFor(order)), slotSize_(slotSize), address_(kNoAddress), image_(nullptr) {
  if (slotSize_ < static_cast<int>(kBtLinkSize) || slotSize_ > kBtMaxSlotSize ||
      order > kBtMaxOrder) {
    return;
  }
  image_ = static_cast<uint8_t*>(std::calloc(1, kBlockHeaderRoom + DiskSize()));
}

vqBtreePage::~vqBtreePage() { std::free(image_); }

size_t vqBtreePage::DiskSize() const {
  return size_t(capacity_) * size_t(slotSize_) + kBtPageHeaderSize;
}

int32_t vqBtreePage::Count() const {
  vqInt32 value;
  std::memcpy(&value, Image() + kBtPageCountFieldOffset, sizeof(value));
  return value.Get();
}

void vqBtreePage::SetCount(int32_t count) {
  const vqInt32 value(count);
  std::memcpy(Image() + kBtPageCountFieldOffset, &value, sizeof(value));
}

uint64_t vqBtreePage::Leftmost() const { return LoadLink(Image() + kBtPageLeftmostOffset); }

void vqBtreePage::SetLeftmost(uint64_t address) { StoreLink(Image() + kBtPageLeftmostOffset, address); }

uint64_t vqBtreePage::ChildAt(int slot) const {
  assert(slot >= -1 && slot < Count());
  return slot < 0 ? Leftmost() : LoadLink(Slot(slot));
}

void vqBtreePage::SetLinkAt(int slot, uint64_t link) {
  assert(slot >= 0 && slot < Count());
  StoreLink(Slot(slot), link);
}

int vqBtreePage::Search(const vqBtreeKey& key, vqBtreeKey* work, int* slot) const {
  for (int i = Count() - 1; i >= 0; --i) {
    GetKey(work, i);
    if (key.IsGreater(*work)) {
      *slot = i;
      return 1;
    }
    if (key.IsEqual(*work)) {
      *slot = i;
      return 0;
    }
  }
  *slot = -1;
  return -1;
}

void vqBtreePage::GetKey(vqBtreeKey* key, int slot) const {
  assert(slot >= 0 && slot < Count());
  const uint8_t* at = Slot(slot);
  key->SetLink(LoadLink(at));
  std::memcpy(key->Bytes(), at + kBtLinkSize, static_cast<size_t>(KeySize()));
}

bool vqBtreePage::HoldsBytesOf(const vqBtreeKey& key, int slot) const {
  assert(slot >= 0 && slot < Count());
  return std::memcmp(Slot(slot) + kBtLinkSize, key.Bytes(), static_cast<size_t>(KeySize())) == 0;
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
  std::memmove(Slot(slot + 1), Slot(slot), size_t(count - slot) * slotSize_);
  SetCount(count + 1);
  SetKey(key, slot);
}

void vqBtreePage::RemoveKey(int slot) {
  const int count = Count();
  assert(slot >= 0 && slot < count);
  std::memmove(Slot(slot), Slot(slot + 1), size_t(count - slot - 1) * slotSize_);
  SetCount(count - 1);
}

void vqBtreePage::MoveUpperTo(vqBtreePage* other, int position) {
  const int count = Count();
  assert(position >= 0 && position <= count && other->slotSize_ == slotSize_);
  const int moved = count - position;
  std::memcpy(other->Slot(0), Slot(position), size_t(moved) * slotSize_);
  other->SetCount(moved);
  SetCount(position);
}

void vqBtreePage::AppendPage(const vqBtreePage& other) {
  const int count = Count();
  const int more = other.Count();
  assert(count + more <= capacity_ && other.slotSize_ == slotSize_);
  std::memcpy(Slot(count), other.Slot(0), size_t(more) * slotSize_);
  SetCount(count + more);
}
