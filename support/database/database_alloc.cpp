// vqDatabase: allocating blocks, the freed-block chain and freeing blocks.
//
// The chain lives on disk: each freed block's link names the next. The file may be damaged or
// hostile, so every step of a walk checks the block it reaches (inside the heap, a valid freed
// header, a length that fits between the block and the free-space address, at least one block
// overhead) and the walk is bounded both by a cycle check and by the number of blocks the heap
// could hold. A chain that fails any check is abandoned: its head becomes kDbChainAbandoned, and
// from then on allocations append. Nothing is ever handed out twice.
#include <cstring>

#include "support/database/database.h"

namespace {

BlockHeader MakeBlockHeader(uint32_t length, uint32_t status, uint64_t link) {
  BlockHeader header;
  header.checkWord = kDbCheckWord;
  header.length = length;
  header.kind = status;
  header.value = static_cast<int64_t>(link);
  return header;
}

}  // namespace

void vqDatabase::AbandonChain() {
  SetU(&header_.chainHead, kDbChainAbandoned);
  (void)WriteFileHeader();  // the result is not needed: memory already refuses the chain
}

// Makes `next` follow `previous` on the chain (or become the head when `previous` is 0) and
// stores the change with the counters. False on a write failure (code kept).
bool vqDatabase::LinkAfter(uint64_t previous, const BlockHeader& previousHeader, uint64_t next) {
  if (previous == 0) {
    SetU(&header_.chainHead, next);
    return WriteFileHeader() == vqDatabaseError::kNoError;
  }
  BlockHeader updated = previousHeader;
  updated.value = static_cast<int64_t>(next);
  if (WriteBlockHeader(updated, previous) != vqDatabaseError::kNoError) return false;
  return WriteCounters() == vqDatabaseError::kNoError;
}

// True when `end` is the free-space address or holds a valid block header: a freed block about to
// be reused must end where the next block begins, or its reuse would overwrite that block.
bool vqDatabase::FollowedByBlock(uint64_t end) {
  if (end == FreeSpaceAddress()) return true;
  BlockHeader next;
  return ReadAt(&next, sizeof(next), end) == vqDatabaseError::kNoError &&
         IsValidBlockHeader(next);
}

uint64_t vqDatabase::ReuseFromChain(uint32_t blockSize, bool exactOnly) {
  const uint64_t overhead = BlockOverhead();
  const uint64_t limit = (FreeSpaceAddress() - HeapStart()) / overhead + 1;
  uint64_t previous = 0;
  BlockHeader previousHeader{};
  uint64_t current = ChainHead();
  // Brent's cycle check: `mark` is an address met earlier; it moves forward at powers of two.
  uint64_t mark = current;
  uint64_t power = 1;
  uint64_t sinceMark = 0;
  for (uint64_t steps = 0; current != 0; ++steps) {
    if (steps >= limit || !InHeap(current)) {
      AbandonChain();
      return 0;
    }
    BlockHeader header;
    if (ReadAt(&header, sizeof(header), current) != vqDatabaseError::kNoError) {
      SetLastError(vqDatabaseError::kReadFile);
      return 0;
    }
    if (!IsOpen()) return 0;
    const uint32_t status = header.kind.Get();
    const uint64_t length = header.length.Get();
    const uint64_t link = static_cast<uint64_t>(header.value.Get());
    // A link into the block itself (its own address included) would, once the block is handed
    // out, lead the chain into live data: a header left there would be reused a second time.
    if (!IsValidBlockHeader(header) || (status != kDbStatusDeleted && status != kDbStatusRemoved) ||
        length < overhead || length > FreeSpaceAddress() - current ||
        (link >= current && link - current < length) || (link != 0 && !InHeap(link))) {
      AbandonChain();
      return 0;
    }
    const bool exact = length == blockSize;
    const bool split = !exactOnly && length > blockSize && length - blockSize > overhead;
    if ((exact || split) && !FollowedByBlock(current + length)) {
      AbandonChain();  // its length does not end where another block begins
      return 0;
    }
    if (exact || split) {
      uint64_t& counter = status == kDbStatusDeleted ? deleted_ : removed_;
      if (counter > 0) --counter;
    }
    if (exact) return LinkAfter(previous, previousHeader, link) ? current : 0;
    if (split) {
      // The front goes to the caller; the rest stays on the chain as a removed block. Each write
      // leaves blocks that still tile the heap and a chain that still holds, whatever stops
      // after it: the rest gets its header inside the freed block, the freed block shrinks to
      // the front and links to the rest, and only then does the chain skip the front.
      const uint64_t rest = current + blockSize;
      const BlockHeader remainder =
          MakeBlockHeader(static_cast<uint32_t>(length - blockSize), kDbStatusRemoved, link);
      if (WriteBlockHeader(remainder, rest) != vqDatabaseError::kNoError) return 0;
      const BlockHeader front = MakeBlockHeader(blockSize, status, rest);
      if (WriteBlockHeader(front, current) != vqDatabaseError::kNoError) return 0;
      ++allocated_;
      ++removed_;
      return LinkAfter(previous, previousHeader, rest) ? current : 0;
    }
    previous = current;
    previousHeader = header;
    current = link;
    if (current == mark) {
      AbandonChain();
      return 0;
    }
    if (++sinceMark == power) {
      mark = current;
      power *= 2;
      sinceMark = 0;
    }
  }
  return 0;
}

uint64_t vqDatabase::Allocate(uint32_t dataSize, int strategy) {
  if (!IsOpen() || !writable_) {
    SetLastError(vqDatabaseError::kCannotWrite);
    return 0;
  }
  const uint64_t blockSize64 = uint64_t{dataSize} + BlockOverhead();
  if (blockSize64 > UINT32_MAX) {
    SetLastError(vqDatabaseError::kBlockAllocation);
    return 0;
  }
  const uint32_t blockSize = static_cast<uint32_t>(blockSize64);
  const vqDatabaseHeader savedHeader = header_;
  const uint64_t savedCounts[3] = {allocated_, deleted_, removed_};
  auto fail = [&](vqDatabaseError code) -> uint64_t {
    header_ = savedHeader;
    allocated_ = savedCounts[0];
    deleted_ = savedCounts[1];
    removed_ = savedCounts[2];
    SetLastError(code);
    return 0;
  };

  uint64_t block = 0;
  const uint64_t head = ChainHead();
  if (head != 0 && head != kDbChainAbandoned) {
    if (strategy == kAllocFirstFit) {
      block = ReuseFromChain(blockSize, false);
    } else if (strategy == kAllocBestFit) {
      block = ReuseFromChain(blockSize, true);
    }
  }
  if (block == 0) {
    const uint64_t at = FreeSpaceAddress();
    if (blockSize > kDbMaxFileAddress - at) return fail(vqDatabaseError::kBlockAllocation);
    // The zero byte at the new end makes the file as long as the free-space address says.
    const uint8_t zero = 0;
    vqDatabaseError result = WriteAt(&zero, 1, at + blockSize - 1);
    if (result != vqDatabaseError::kNoError) return fail(result);
    SetU(&header_.freeSpace, at + blockSize);
    ++allocated_;
    SetU(&header_.highestBlock, at);
    block = at;
  }
  const BlockHeader header = MakeBlockHeader(blockSize, kDbStatusLive, 0);
  vqDatabaseError result = WriteAt(&header, sizeof(header), block);
  if (result != vqDatabaseError::kNoError) return fail(result);
  if (BlockHeaderSize() > kDbBlockHeaderSize) {
    const uint8_t zeros[kDbRecordLockHeaderSize] = {};
    result = WriteAt(zeros, sizeof(zeros), block + kDbBlockHeaderSize);
    if (result != vqDatabaseError::kNoError) return fail(result);
  }
  if (block > HighestBlock()) SetU(&header_.highestBlock, block);
  // A header that did not reach the disk is repaired on the next open (the file is longer).
  (void)WriteFileHeader();
  position_ = block + BlockHeaderSize();
  SetLastError(vqDatabaseError::kNoError);
  return position_;
}

bool vqDatabase::DeleteBlock(uint64_t dataAddress, bool remove) {
  if (!IsOpen()) {
    SetLastError(vqDatabaseError::kNotReady);
    return false;
  }
  if (!writable_) {
    SetLastError(vqDatabaseError::kCannotWrite);
    return false;
  }
  const uint64_t headerSize = BlockHeaderSize();
  if (dataAddress < headerSize || !InHeap(dataAddress - headerSize)) {
    SetLastError(vqDatabaseError::kBadObjectAddress);
    return false;
  }
  const uint64_t block = dataAddress - headerSize;
  BlockHeader header;
  // The block's state decides a write: it is read from the file, not the read cache.
  if (LoadBlockHeader(&header, block, true) != vqDatabaseError::kNoError) return false;
  const uint64_t length = header.length.Get();
  if (length < BlockOverhead() || length > FreeSpaceAddress() - block) {
    SetLastError(vqDatabaseError::kSynchronization);
    return false;
  }
  if (header.kind.Get() != kDbStatusLive) {
    SetLastError(vqDatabaseError::kDeletedBlock);
    return false;
  }
  header.kind = remove ? kDbStatusRemoved : kDbStatusDeleted;
  header.value = static_cast<int64_t>(ChainHead());
  if (WriteBlockHeader(header, block) != vqDatabaseError::kNoError) return false;
  ++(remove ? removed_ : deleted_);
  if (ChainHead() != kDbChainAbandoned) {
    SetU(&header_.chainHead, block);
    (void)WriteFileHeader();  // a stale head on disk only loses this block for reuse
  } else {
    (void)WriteCounters();  // the counters are statistics: a stale count loses no data
  }
  SetLastError(vqDatabaseError::kNoError);
  return true;
}
