// vqBtree: life cycle, tree headers and page input/output.
#include "support/database/btree.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// More trees than this in one file are refused at Create (the program uses 255).
constexpr int kMaxTrees = 65535;
// Bytes of page blocks read at once when a page is not in the page cache.
constexpr size_t kPageReadAhead = 32 * 1024;

}  // namespace

vqBtree::vqBtree(const vqBtreeKey& prototype, int order)
    : file_(nullptr),
      headerAddress_(0),
      header_{},
      headerOnDisk_{},
      headerOnDiskAddress_(0),
      keySize_(prototype.KeySize()),
      closedError_(vqDatabaseError::kNoError),
      pagesGeneration_(0),
      marked_(false),
      writing_(false),
      changing_(false),
      damaged_(false) {
  header_.order = order;
  header_.slotSize = keySize_ + static_cast<int>(kBtLinkSize);
  header_.treeCount = 1;
}

vqBtree::~vqBtree() {
  (void)Close();  // a destructor cannot report: owners that care close first and check
  Destroy();
}

void vqBtree::Destroy() {
  delete file_;  // its destructor closes the file
  file_ = nullptr;
  path_.Drop();
  pages_.Clear();  // the next file's read generations say nothing about these pages
  headerOnDiskAddress_ = 0;
}

void vqBtree::NoteHeaderOnDisk(const vqBtreeHeader& image, uint64_t address) {
  headerOnDisk_ = image;
  headerOnDiskAddress_ = address;
}

bool vqBtree::HeaderUnwritten() const {
  return headerOnDiskAddress_ == 0 || headerOnDiskAddress_ != headerAddress_ ||
         std::memcmp(&headerOnDisk_, &header_, sizeof(header_)) != 0;
}

vqDatabaseError vqBtree::LastError() const {
  return file_ != nullptr ? file_->LastError() : closedError_;
}

vqDatabaseError vqBtree::Fail(vqDatabaseError code) {
  if (file_ != nullptr) {
    file_->SetLastError(code);
  } else {
    closedError_ = code;
  }
  return code;
}

vqDatabaseError vqBtree::Create(const char* name, int trees, char revision) {
  vqDatabaseError result = Close();
  if (result != vqDatabaseError::kNoError) return result;
  if (Order() < kBtMinOrder || Order() > kBtMaxOrder || keySize_ < 0 ||
      keySize_ > kBtMaxSlotSize - static_cast<int>(kBtLinkSize)) {
    return Fail(vqDatabaseError::kBadKeyDefinition);
  }
  if (trees < 1) trees = 1;
  if (trees > kMaxTrees) return Fail(vqDatabaseError::kBadIndexFileNumber);
  damaged_ = false;
  path_.Drop();
  file_ = new (std::nothrow) vqDatabase;
  if (file_ == nullptr) return Fail(vqDatabaseError::kMemoryAllocation);
  header_.slotSize = keySize_ + static_cast<int>(kBtLinkSize);
  result = file_->Create(name, uint64_t{kBtHeaderSize} * static_cast<uint64_t>(trees), revision);
  for (int i = 0; result == vqDatabaseError::kNoError && i < trees; ++i) {
    result = InitHeader(true, file_->HeaderSize() + kBtHeaderSize * static_cast<uint64_t>(i),
                        trees, false);
  }
  if (result == vqDatabaseError::kNoError) result = file_->Flush();
  if (result == vqDatabaseError::kNoError && trees >= 2) {
    result = InitHeader(false, file_->HeaderSize(), trees, false);
  }
  if (result != vqDatabaseError::kNoError) {
    Destroy();
    closedError_ = result;
  }
  return result;
}

vqDatabaseError vqBtree::Open(const char* name, bool writable) {
  vqDatabaseError result = Close();
  if (result != vqDatabaseError::kNoError) return result;
  damaged_ = false;
  file_ = new (std::nothrow) vqDatabase;
  if (file_ == nullptr) return Fail(vqDatabaseError::kMemoryAllocation);
  result = file_->Open(name, writable);
  if (result == vqDatabaseError::kNoError) result = InitHeader(false, file_->HeaderSize(), 1, false);
  if (result != vqDatabaseError::kNoError) {
    file_->Discard();  // a refused index is left as it was: no header is written back
    Destroy();
    closedError_ = result;
  }
  return result;
}

vqDatabaseError vqBtree::Close() {
  if (file_ == nullptr) return vqDatabaseError::kNoError;
  if (file_->IsOpen() && file_->IsWritable() && HeaderUnwritten()) {
    vqDatabaseError result = WriteHeader();
    if (result != vqDatabaseError::kNoError) return result;
  }
  vqDatabaseError result = file_->Close();
  Destroy();
  closedError_ = result;
  return result;
}

vqDatabaseError vqBtree::Flush(bool writeHeaderFirst) {
  if (file_ == nullptr) return Fail(vqDatabaseError::kNullPointer);
  if (writeHeaderFirst) {
    vqDatabaseError result = WriteHeader();
    if (result != vqDatabaseError::kNoError) return result;
  }
  return file_->Flush();
}

vqDatabaseError vqBtree::SetHeaderAddress(uint64_t address, bool flushFirst) {
  if (file_ == nullptr) return Fail(vqDatabaseError::kNullPointer);
  if (flushFirst) {
    vqDatabaseError result = Flush(true);
    if (result != vqDatabaseError::kNoError) return result;
  }
  const uint64_t oldAddress = headerAddress_;
  const bool oldDamaged = damaged_;
  headerAddress_ = address;
  damaged_ = false;  // a mark left on the old tree stays there
  vqDatabaseError result = ReadHeader();
  if (result != vqDatabaseError::kNoError) {
    headerAddress_ = oldAddress;
    damaged_ = oldDamaged;
  }
  return result;
}

vqDatabaseError vqBtree::InitHeader(bool create, uint64_t address, int trees, bool flush) {
  headerAddress_ = address;
  if (!create) return ReadHeader();
  vqBtreePage page(SlotSize(), Order());
  if (!page.IsValid()) return Fail(vqDatabaseError::kMemoryAllocation);
  const uint64_t root = file_->Allocate(static_cast<uint32_t>(page.DiskSize()), kAllocFirstFit);
  if (root == 0) return file_->LastError();
  header_.root = static_cast<int64_t>(root);
  header_.height = 1;
  header_.keyCount = 0;
  header_.pageCount = 1;
  header_.treeCount = trees < 1 ? 1 : trees;
  vqDatabaseError result = WriteHeader();
  if (result == vqDatabaseError::kNoError) result = WritePage(page, root);
  if (result == vqDatabaseError::kNoError && flush) result = file_->Flush();
  return result;
}

vqDatabaseError vqBtree::WriteHeader() {
  if (file_ == nullptr) return Fail(vqDatabaseError::kNullPointer);
  // A tree whose change was cut short keeps its mark, so that it is rebuilt when next opened.
  if (!file_->IsWritable() || damaged_) return vqDatabaseError::kNoError;
  return WriteHeaderImage(header_);
}

vqDatabaseError vqBtree::MarkChange() {
  vqBtreeHeader marked = header_;
  marked.keyCount = kBtChangeMark;
  marked_ = true;
  return WriteHeaderImage(marked);
}

vqDatabaseError vqBtree::WriteHeaderImage(const vqBtreeHeader& image) {
  const vqDatabaseError result = file_->Write(&image, sizeof(image), headerAddress_);
  if (result == vqDatabaseError::kNoError) {
    NoteHeaderOnDisk(image, headerAddress_);
  } else {
    headerOnDiskAddress_ = 0;  // part of it may have reached the file
  }
  return result;
}

vqDatabaseError vqBtree::ValidateHeader(const vqBtreeHeader& header, uint64_t address) const {
  const uint64_t heapStart = file_->HeapStart();
  const int order = header.order.Get();
  const int height = header.height.Get();
  const int trees = header.treeCount.Get();
  const uint64_t root = static_cast<uint64_t>(header.root.Get());
  const bool sane =
      address >= file_->HeaderSize() && address <= heapStart &&
      heapStart - address >= kBtHeaderSize && order >= kBtMinOrder && order <= kBtMaxOrder &&
      header.slotSize.Get() == keySize_ + static_cast<int>(kBtLinkSize) &&
      header.slotSize.Get() <= kBtMaxSlotSize && height >= 1 && height <= kBtMaxHeight &&
      // A negative key count is also the change mark: that tree's last change was cut short.
      header.keyCount.Get() >= 0 && header.pageCount.Get() >= 1 && trees >= 1 &&
      (heapStart - file_->HeaderSize()) / kBtHeaderSize >= static_cast<uint64_t>(trees);
  if (!sane) return vqDatabaseError::kBadIndexFile;
  const uint64_t pageSize =
      uint64_t(vqBtreePage::CapacityFor(order)) * uint64_t(header.slotSize.Get()) +
      kBtPageHeaderSize;
  const uint64_t freeSpace = file_->FreeSpaceAddress();
  if (root < heapStart + file_->BlockHeaderSize() || root > freeSpace ||
      freeSpace - root < pageSize) {
    return vqDatabaseError::kBadIndexFile;
  }
  return vqDatabaseError::kNoError;
}

vqDatabaseError vqBtree::ReadHeader() {
  if (file_ == nullptr) return Fail(vqDatabaseError::kNullPointer);
  file_->ForgetReads();  // the header and every page as the file holds them now
  vqBtreeHeader image;
  // The header alone: a read through the cache would bring the chunks around it.
  vqDatabaseError result = file_->ReadFromFile(&image, sizeof(image), headerAddress_);
  if (result != vqDatabaseError::kNoError) return result;
  NoteHeaderOnDisk(image, headerAddress_);
  // Files of this version kept no tree count in the header.
  if (file_->Version() == kDbOldTreeVersion) image.treeCount = 1;
  result = ValidateHeader(image, headerAddress_);
  if (result != vqDatabaseError::kNoError) return Fail(result);
  // Every page is checked too, so that a damaged tree is refused when it is opened (and can be
  // rebuilt) rather than at some later operation. Counts that disagree with the pages mean that a
  // change stopped between its page write and its header write, and a page write cut short by
  // a kill may have left a page half old and half new: such a tree is refused as well.
  int64_t keys = 0;
  int64_t pages = 0;
  result = CountPages(image, &keys, &pages);
  if (result != vqDatabaseError::kNoError) return Fail(result);
  if (keys != image.keyCount.Get() || pages != image.pageCount.Get()) {
    return Fail(vqDatabaseError::kBadIndexFile);
  }
  path_.Drop();
  header_ = image;
  return vqDatabaseError::kNoError;
}

int vqBtree::RefreshHeader(uint64_t address, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return kBtRefreshFailed;
  }
  // A look at the header: pages read before it are not used after it, even when the header
  // turns out unchanged (another writer may have rewritten a page in place).
  path_.Drop();
  headerAddress_ = address;
  // The root check needs the file's current free-space address; a failed re-read keeps the one
  // in memory, and the header read below then reports the file's error.
  (void)file_->RefreshHeader();
  vqBtreeHeader image;
  if (file_->ReadFromFile(&image, sizeof(image), address) != vqDatabaseError::kNoError) {
    return kBtRefreshFailed;
  }
  NoteHeaderOnDisk(image, address);
  if (file_->Version() == kDbOldTreeVersion) image.treeCount = 1;
  int last = 0;
  if (image.order != header_.order) last = 1;
  if (image.slotSize != header_.slotSize) last = 2;
  if (image.keyCount != header_.keyCount) last = 3;
  if (image.pageCount != header_.pageCount) last = 4;
  if (image.height != header_.height) last = 5;
  if (image.root != header_.root) last = 6;
  if (image.treeCount != header_.treeCount) last = 7;
  if (last != 0 && reload) {
    if (ValidateHeader(image, address) != vqDatabaseError::kNoError) {
      Fail(vqDatabaseError::kBadIndexFile);
      return kBtRefreshFailed;
    }
    header_ = image;
    path_.Drop();
  }
  return last;
}

vqDatabaseError vqBtree::WritePage(const vqBtreePage& page, uint64_t address) {
  writing_ = true;
  const size_t length = kBtPageHeaderSize + size_t(page.Count()) * size_t(page.SlotSize());
  vqDatabaseError result = file_->Write(page.Image(), length, address);
  if (result == vqDatabaseError::kNoError) Pages(page).Put(address, page.Image(), true);
  return result;
}

bool vqBtree::FreePage(uint64_t address) {
  SyncPages();
  pages_.Erase(address);
  return file_->RemoveBlock(address);
}

void vqBtree::SyncPages() {
  if (file_->ReadGeneration() != pagesGeneration_) {
    pages_.Clear();
    pagesGeneration_ = file_->ReadGeneration();
  }
}

vqBtreePageCache& vqBtree::Pages(const vqBtreePage& page) {
  SyncPages();
  pages_.Shape(file_->HeapStart() + file_->BlockHeaderSize(),
               page.DiskSize() + file_->BlockOverhead(), page.SlotSize(), page.Capacity());
  return pages_;
}

bool vqBtree::HoldsPage(const BlockHeader& block, const vqBtreePage& page) const {
  return vqDatabase::IsValidBlockHeader(block) && block.kind.Get() == kDbStatusLive &&
         block.length.Get() >= file_->BlockHeaderSize() + page.DiskSize();
}

vqDatabaseError vqBtree::ReadPageBlock(vqBtreePage* page, uint64_t address) {
  const uint64_t headerSize = file_->BlockHeaderSize();
  const uint64_t block = address - headerSize;
  const size_t blockPart = headerSize + page->DiskSize();
  uint8_t* start = page->Buffer() + (vqBtreePage::kBlockHeaderRoom - headerSize);
  // Page blocks lie side by side on a grid: a walk or a search soon needs the others, and one
  // read of several costs little more than a read of one. The grid is read in groups of
  // kPageReadAhead bytes (the group of the page asked for), each group once, while the cache has
  // room to keep them.
  vqBtreePageCache& pages = Pages(*page);
  const uint64_t step = pages.Step();
  const uint64_t group = kPageReadAhead / step;
  if (!pages.OnGrid(address) || group < 2 || pages.IsFull() || !HasReadAheadBuffer()) {
    return file_->Read(start, blockPart, block);
  }
  const uint64_t firstAddress =
      address - static_cast<uint64_t>(pages.CellOf(address)) % group * step;
  const uint64_t firstBlock = firstAddress - headerSize;
  // The page asked for fits before the free space (checked), so the group holds it.
  const uint64_t room = file_->FreeSpaceAddress() - firstBlock;
  const uint64_t cells = std::min(group, (room - blockPart) / step + 1);
  const size_t length = size_t((cells - 1) * step) + blockPart;
  vqDatabaseError result = file_->ReadFromFile(readAhead_.get(), length, firstBlock);
  if (result != vqDatabaseError::kNoError) return result;
  for (uint64_t i = 0; i < cells; ++i) {
    const uint8_t* next = readAhead_.get() + i * step;
    const uint64_t nextAddress = firstAddress + i * step;
    BlockHeader header;
    std::memcpy(&header, next, sizeof(header));
    if (nextAddress == address) {
      std::memcpy(start, next, blockPart);
    } else if (HoldsPage(header, *page) && !pages.Holds(nextAddress)) {
      pages.Put(nextAddress, next + headerSize, false);  // only while there is room
    }
  }
  return vqDatabaseError::kNoError;
}

bool vqBtree::HasReadAheadBuffer() {
  if (readAhead_ == nullptr) readAhead_.reset(new (std::nothrow) uint8_t[kPageReadAhead]);
  return readAhead_ != nullptr;
}

vqDatabaseError vqBtree::ReadPage(vqBtreePage* page, uint64_t address, Level level) {
  const uint64_t headerSize = file_->BlockHeaderSize();
  const uint64_t pageSize = page->DiskSize();
  const uint64_t freeSpace = file_->FreeSpaceAddress();
  if (address < file_->HeapStart() + headerSize || address > freeSpace ||
      freeSpace - address < pageSize) {
    return Fail(vqDatabaseError::kBadIndexFile);
  }
  // A page held was a live page block when it was read or written.
  if (Pages(*page).Get(address, page)) {
    if (changing_) page->Unpack();
  } else {
    vqDatabaseError result = ReadPageBlock(page, address);
    if (result != vqDatabaseError::kNoError) return result;
    BlockHeader block;
    std::memcpy(&block, page->Buffer() + (vqBtreePage::kBlockHeaderRoom - headerSize),
                sizeof(block));
    if (!HoldsPage(block, *page)) return Fail(vqDatabaseError::kBadIndexFile);
    Pages(*page).Put(address, page->Image(), true);
  }
  const int count = page->Count();
  if (count < 0 || count > page->Capacity()) return Fail(vqDatabaseError::kBadIndexFile);
  // Leaves link nowhere; inner pages link from every slot.
  const bool leaf = page->Leftmost() == 0;
  if ((level == Level::kLeaf && !leaf) || (level == Level::kInner && leaf)) {
    return Fail(vqDatabaseError::kBadIndexFile);
  }
  for (int i = 0; i < count; ++i) {
    if ((page->ChildAt(i) == 0) != leaf) return Fail(vqDatabaseError::kBadIndexFile);
  }
  page->SetAddress(address);
  return vqDatabaseError::kNoError;
}

int vqBtree::Change(vqDatabaseError code, const vqBtreeHeader& before, bool flush) {
  path_.Drop();
  // A change that failed after it began to write may have left a page half written.
  if ((marked_ || writing_) && code != vqDatabaseError::kNoError) damaged_ = true;
  if (marked_ || std::memcmp(&before, &header_, sizeof(header_)) != 0) {
    vqDatabaseError written = WriteHeader();
    if (code == vqDatabaseError::kNoError) code = written;
    if (marked_ && written != vqDatabaseError::kNoError) damaged_ = true;
  }
  marked_ = false;
  writing_ = false;
  if (code == vqDatabaseError::kNoError && flush) code = Flush(true);
  Fail(code);
  return code == vqDatabaseError::kNoError ? 1 : 0;
}
