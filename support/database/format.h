// Byte layouts of the database file and of the B-tree index kept inside one (see FORMAT.md).
// Reader and writer share these constants; every integer on disk is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- File header (at offset 0) ----
inline constexpr size_t kDbChainHeadOffset = 0;      // u64: most recently freed block, 0 = none
inline constexpr size_t kDbFreeSpaceOffset = 8;      // u64: end of the used area
inline constexpr size_t kDbHeapStartOffset = 16;     // u64: header size + static-area size
inline constexpr size_t kDbHighestBlockOffset = 24;  // u64: block most recently appended
inline constexpr size_t kDbSignatureOffset = 32;     // 9 bytes "VQDBASE64", no terminator
inline constexpr size_t kDbRevisionOffset = 41;      // 1 byte: 0 or 'A'..'E'
inline constexpr size_t kDbVersionOffset = 42;       // s64: 4400
inline constexpr size_t kDbBaseHeaderSize = 50;      // the part every revision has
inline constexpr size_t kDbLockHeaderOffset = 50;    // revisions B-E: three u32, always 0
inline constexpr size_t kDbLockHeaderSize = 12;
inline constexpr size_t kDbCountersOffset = 62;      // revisions D, E: allocated, deleted, removed
inline constexpr size_t kDbCountersSize = 24;
inline constexpr size_t kDbMaxHeaderSize = 86;

inline constexpr char kDbSignature[9] = {'V', 'Q', 'D', 'B', 'A', 'S', 'E', '6', '4'};
inline constexpr size_t kDbSignatureSize = sizeof(kDbSignature);
inline constexpr int64_t kDbVersion = 4400;
// A tree header in a file of this version holds no usable tree count: it is taken as 1.
inline constexpr int64_t kDbOldTreeVersion = 4000;
inline constexpr char kDbDefaultRevision = 'E';
// Chain head of a freed-block chain found damaged: freed blocks are no longer reused.
inline constexpr uint64_t kDbChainAbandoned = ~uint64_t{0};

// ---- Blocks ----
inline constexpr uint32_t kDbCheckWord = 0xFEFE;
inline constexpr size_t kDbBlockHeaderSize = 20;       // check word, length, status, link
inline constexpr size_t kDbRecordLockHeaderSize = 12;  // revisions C, D: follows the block header
inline constexpr size_t kDbBlockSpareSize = 4;         // revisions A-D: unused bytes at block end
inline constexpr uint32_t kDbStatusLive = 'N';
inline constexpr uint32_t kDbStatusDeleted = 'D';
inline constexpr uint32_t kDbStatusRemoved = 'R';

// Addresses beyond this are refused when a header is loaded, so that no sum of an address and a
// 32-bit block length can wrap or exceed what a file offset can hold.
inline constexpr uint64_t kDbMaxFileAddress = uint64_t{1} << 62;

// ---- B-tree header (32 bytes each, side by side at the start of the static area) ----
inline constexpr size_t kBtOrderOffset = 0;       // s32
inline constexpr size_t kBtSlotSizeOffset = 4;    // s32: key size + 8
inline constexpr size_t kBtKeyCountOffset = 8;    // s32
inline constexpr size_t kBtPageCountOffset = 12;  // s32
inline constexpr size_t kBtHeightOffset = 16;     // s32
inline constexpr size_t kBtRootOffset = 20;       // u64: data address of the root page
inline constexpr size_t kBtTreeCountOffset = 28;  // s32: trees in the file
inline constexpr size_t kBtHeaderSize = 32;

// ---- B-tree page (the data of one block) ----
inline constexpr size_t kBtPageCountFieldOffset = 0;  // s32: keys in the page
inline constexpr size_t kBtPageLeftmostOffset = 4;    // u64: leftmost child, 0 in a leaf
inline constexpr size_t kBtPageSlotsOffset = 12;      // slots: u64 link, then the key bytes
inline constexpr size_t kBtPageHeaderSize = 12;
inline constexpr size_t kBtLinkSize = 8;

// Limits a stored tree must keep (a tree header outside them is a damaged index).
inline constexpr int kBtMinOrder = 5;     // a smaller order would leave an empty page on a split
inline constexpr int kBtMaxOrder = 1024;
inline constexpr int kBtMaxHeight = 64;
inline constexpr int kBtProgramOrder = 11;
// Largest key slot a tree may use; keeps a page block well inside a 32-bit block length.
inline constexpr int kBtMaxSlotSize = 64 * 1024;
// Key count written into a tree header while a change of several pages is under way; a header
// that still holds it names a tree whose change was cut short (refused when loaded: rebuild).
inline constexpr int32_t kBtChangeMark = -1;
