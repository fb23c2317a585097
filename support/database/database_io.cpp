// vqDatabase: positioned reads and writes, block headers, the block scan and the checksum.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/database/database.h"
#include "support/platform/positional_io.h"
#include "support/text/crc32.h"

namespace {

// Stretches longer than this are checksummed piecewise rather than read into one buffer.
constexpr size_t kMaxChecksumBuffer = size_t{64} << 20;
// Window of the block scan and of the piecewise checksum.
constexpr size_t kScanWindow = 4096;

}  // namespace

// Transfers the whole stretch or fails, though a short read may already have filled part of the
// buffer. Neither position_ nor the last error changes here, so callers such as ReadFromFile and
// Checksum set both.
vqDatabaseError vqDatabase::ReadAt(void* buffer, size_t length, uint64_t address) {
  if (length == 0) return vqDatabaseError::kNoError;
  if (SysFileReadAt(file_, buffer, length, address) != length) return vqDatabaseError::kReadFile;
  NoteHeaderBytes(buffer, length, address);
  return vqDatabaseError::kNoError;
}

vqDatabaseError vqDatabase::WriteAt(const void* buffer, size_t length, uint64_t address) {
  if (length == 0) return vqDatabaseError::kNoError;
  if (!writable_) return vqDatabaseError::kCannotWrite;
  if (SysFileWriteAt(file_, buffer, length, address) != length) {
    cache_.Forget();  // part of the stretch may have been written
    // Only the start address decides: a failed write at 85 may have changed header bytes, while
    // one at 86 lies past the largest header.
    if (address < kDbMaxHeaderSize) headerOnDiskKnown_ = false;
    return vqDatabaseError::kWriteFile;
  }
  // The cache changes only after the file took the whole stretch, so it does not gain bytes that
  // never reached the file.
  cache_.Update(buffer, length, address);
  NoteHeaderBytes(buffer, length, address);
  return vqDatabaseError::kNoError;
}

// The position advances only on success: from position_ 100, a 20-byte read at kDbCurrentPosition
// leaves 120, and a failed one leaves 100.
vqDatabaseError vqDatabase::Read(void* buffer, size_t length, uint64_t address) {
  if (!IsOpen() || !readable_) return SetLastError(vqDatabaseError::kNotReady);
  if (buffer == nullptr && length > 0) return SetLastError(vqDatabaseError::kNullPointer);
  uint64_t at = address == kDbCurrentPosition ? position_ : address;
  if (!cache_.Read(file_, buffer, length, at, FreeSpaceAddress())) {
    return SetLastError(vqDatabaseError::kReadFile);
  }
  position_ = at + length;
  return SetLastError(vqDatabaseError::kNoError);
}

vqDatabaseError vqDatabase::ReadFromFile(void* buffer, size_t length, uint64_t address) {
  if (!IsOpen() || !readable_) return SetLastError(vqDatabaseError::kNotReady);
  if (buffer == nullptr && length > 0) return SetLastError(vqDatabaseError::kNullPointer);
  uint64_t at = address == kDbCurrentPosition ? position_ : address;
  vqDatabaseError result = ReadAt(buffer, length, at);
  if (result != vqDatabaseError::kNoError) return SetLastError(result);
  cache_.Update(buffer, length, at);  // later cached reads agree with what the file gave
  position_ = at + length;
  return SetLastError(vqDatabaseError::kNoError);
}

vqDatabaseError vqDatabase::Write(const void* buffer, size_t length, uint64_t address, bool flush,
                                  bool verify) {
  if (!IsOpen() || !writable_) return SetLastError(vqDatabaseError::kCannotWrite);
  if (buffer == nullptr && length > 0) return SetLastError(vqDatabaseError::kNullPointer);
  uint64_t at = address == kDbCurrentPosition ? position_ : address;
  vqDatabaseError result = WriteAt(buffer, length, at);
  if (result != vqDatabaseError::kNoError) return SetLastError(result);
  // The bytes are written by now, so a failed flush or verification returns its code with the
  // position already past them and undoes nothing.
  position_ = at + length;
  if (flush && SysFileFlush(file_) != 0) return SetLastError(vqDatabaseError::kWriteFile);
  if (verify) {
    uint32_t expected = Crc32Block(buffer, length);
    uint64_t saved = position_;
    // Checksum returns 0 on failure, which can also be a real CRC; clearing the code first lets
    // the test below tell the two apart. It reads through ReadAt, so the comparison is with the
    // file and not the cache.
    SetLastError(vqDatabaseError::kNoError);
    uint32_t actual = Checksum(length, at, true);
    position_ = saved;
    if (lastError_ != vqDatabaseError::kNoError) return lastError_;
    if (actual != expected) return SetLastError(vqDatabaseError::kChecksum);
  }
  return SetLastError(vqDatabaseError::kNoError);
}

// Moves position_ only, so a target past the end of the file is accepted up to kDbMaxFileAddress.
// From position 100 an offset of -120 gives -20, which is refused, and the position stays 100.
vqDatabaseError vqDatabase::Seek(int64_t offset, int whence) {
  if (!IsOpen()) return SetLastError(vqDatabaseError::kNotReady);
  int64_t base;
  switch (whence) {
    case 0:
      base = 0;
      break;
    case 1:
      base = static_cast<int64_t>(position_);
      break;
    case 2:
      base = SysFileSizeOf(file_);
      if (base < 0) return SetLastError(vqDatabaseError::kSeekFile);
      break;
    default:
      return SetLastError(vqDatabaseError::kSeekFile);
  }
  // Both terms are below 2^62 in magnitude or the offset is checked first: no overflow.
  if (offset > static_cast<int64_t>(kDbMaxFileAddress) ||
      offset < -static_cast<int64_t>(kDbMaxFileAddress)) {
    return SetLastError(vqDatabaseError::kFilePosition);
  }
  int64_t target = base + offset;
  if (target < 0 || static_cast<uint64_t>(target) > kDbMaxFileAddress) {
    return SetLastError(vqDatabaseError::kFilePosition);
  }
  position_ = static_cast<uint64_t>(target);
  return SetLastError(vqDatabaseError::kNoError);
}

// kDbCurrentPosition moves nothing and just reports the position. Success leaves an earlier error
// code in place, so callers should test for -1.
int64_t vqDatabase::SeekTo(uint64_t address) {
  if (!IsOpen()) {
    SetLastError(vqDatabaseError::kNotReady);
    return -1;
  }
  if (address != kDbCurrentPosition) {
    if (address > kDbMaxFileAddress) {
      SetLastError(vqDatabaseError::kFilePosition);
      return -1;
    }
    position_ = address;
  }
  return Tell();
}

int64_t vqDatabase::Tell() {
  if (!IsOpen()) {
    SetLastError(vqDatabaseError::kNotReady);
    return -1;
  }
  return static_cast<int64_t>(position_);
}

bool vqDatabase::IsValidBlockHeader(const BlockHeader& header) {
  if (header.checkWord != kDbCheckWord) return false;
  const uint32_t status = header.kind.Get();
  const uint32_t low = status & 0xFF;
  const uint32_t second = (status >> 8) & 0xFF;
  const uint32_t third = (status >> 16) & 0xFF;
  const uint32_t fourth = status >> 24;
  if (third != 0 && fourth != 0) return false;
  if (second == 0) return low == 'B' || low == 'D' || low == 'N' || low == 'R';
  if (low != 'V') return false;
  // A two-letter status keeps 'V' in its low byte: 0x4156 splits into 0x56 'V' and 0x41 'A' and
  // passes. The second byte must not be 0 here, because strchr would then match the list's
  // terminator.
  return std::strchr("ACDFKLRSW", static_cast<int>(second)) != nullptr;
}

vqDatabaseError vqDatabase::ReadBlockHeader(BlockHeader* header, uint64_t address) {
  return LoadBlockHeader(header, address, false);
}

// Fills *header only after the read and the check succeed, so a failure leaves the caller's copy
// as it was. Length and link are not checked: a caller that relies on them must test them first,
// as DeleteBlock does with the length.
vqDatabaseError vqDatabase::LoadBlockHeader(BlockHeader* header, uint64_t address,
                                            bool fromFile) {
  if (!IsOpen() || !readable_) return SetLastError(vqDatabaseError::kNotReady);
  BlockHeader image;
  const bool read =
      fromFile ? ReadAt(&image, sizeof(image), address) == vqDatabaseError::kNoError
               : cache_.Read(file_, &image, sizeof(image), address, FreeSpaceAddress());
  if (!read) return SetLastError(vqDatabaseError::kReadFile);
  if (!IsValidBlockHeader(image)) return SetLastError(vqDatabaseError::kSynchronization);
  *header = image;
  return vqDatabaseError::kNoError;
}

// The header is stored as given, without a call to IsValidBlockHeader, and position_ does not
// move.
vqDatabaseError vqDatabase::WriteBlockHeader(const BlockHeader& header, uint64_t address) {
  if (!IsOpen() || !writable_) return SetLastError(vqDatabaseError::kCannotWrite);
  vqDatabaseError result = WriteAt(&header, sizeof(header), address);
  return result == vqDatabaseError::kNoError ? result : SetLastError(result);
}

// Tries each byte position from start on, start included, so a caller that wants the following
// block must pass an address beyond the one returned or it gets the same block again.
uint64_t vqDatabase::FindNextBlock(uint64_t start) {
  if (!IsOpen() || !readable_) {
    SetLastError(vqDatabaseError::kNotReady);
    return 0;
  }
  // A header that cannot be read again leaves the one in memory, which the scan then uses.
  (void)RefreshHeader();
  // Taken after the refresh, so the limit comes from the reloaded header. An empty heap, or a
  // start at or beyond this address, returns 0 with no code set here.
  const uint64_t end = FreeSpaceAddress();
  if (HeapStart() == end) return 0;
  // The scan never looks inside the file header or the static area.
  uint64_t position = (start == 0 || start < HeapStart()) ? HeapStart() : start;
  if (position >= end) return 0;
  // Scan a window at a time; a candidate position p needs p + block header size < end.
  const size_t headerSize = BlockHeaderSize();
  uint8_t window[kScanWindow + kDbBlockHeaderSize];
  while (position + headerSize < end) {
    uint64_t candidates = end - headerSize - position;  // positions left to try
    size_t count = candidates < kScanWindow ? static_cast<size_t>(candidates) : kScanWindow;
    // The 19 extra bytes complete a header that begins at the last candidate. A full window reads
    // 4096 + 19 = 4115 bytes but advances by 4096, so a header across the boundary is still seen
    // whole.
    size_t want = count + kDbBlockHeaderSize - 1;
    // A file cut short of its free-space address still has its earlier blocks: scan every
    // candidate whose 20 bytes were read, and stop with kReadFile only after them.
    const size_t got = SysFileReadAt(file_, window, want, position);
    // With 30 bytes read, 30 - 20 + 1 = 11 positions have a whole header. Below 20 the subtraction
    // would wrap, hence the separate 0.
    const size_t usable =
        got < kDbBlockHeaderSize ? 0 : std::min(count, got - kDbBlockHeaderSize + 1);
    for (size_t i = 0; i < usable; ++i) {
      BlockHeader header;
      std::memcpy(&header, window + i, sizeof(header));
      if (IsValidBlockHeader(header)) {
        position_ = position + i;
        return position + i;
      }
    }
    if (got != want) {
      SetLastError(vqDatabaseError::kReadFile);
      return 0;
    }
    position += count;
  }
  return 0;
}

uint32_t vqDatabase::Checksum(size_t length, uint64_t address, bool buffered) {
  if (!IsOpen() || !readable_) {
    SetLastError(vqDatabaseError::kNotReady);
    return 0;
  }
  uint64_t at = address == kDbCurrentPosition ? position_ : address;
  // A length above 64 MiB or a failed allocation falls through to the piecewise path, so a
  // shortage of memory is not an error.
  if (buffered && length > 0 && length <= kMaxChecksumBuffer) {
    void* buffer = std::malloc(length);
    if (buffer != nullptr) {
      vqDatabaseError result = ReadAt(buffer, length, at);
      uint32_t crc = result == vqDatabaseError::kNoError ? Crc32Block(buffer, length) : 0;
      std::free(buffer);
      if (result != vqDatabaseError::kNoError) {
        SetLastError(result);
        return 0;
      }
      position_ = at + length;
      return crc;
    }
  }
  // Piecewise: the running value stepped byte by byte gives the same CRC as one block.
  uint8_t piece[kScanWindow];
  // For 10000 bytes the loop reads 4096, 4096 and 1808. A length of 0 skips it, and inverting this
  // start value returns 0 without an error.
  uint32_t running = 0xFFFFFFFFu;
  size_t done = 0;
  while (done < length) {
    size_t want = length - done < sizeof(piece) ? length - done : sizeof(piece);
    vqDatabaseError result = ReadAt(piece, want, at + done);
    if (result != vqDatabaseError::kNoError) {
      SetLastError(result);
      return 0;
    }
    for (size_t i = 0; i < want; ++i) running = Crc32Step(piece[i], running);
    done += want;
  }
  position_ = at + length;
  return ~running;
}
