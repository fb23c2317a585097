// The 20-byte block header of two formats: every framed block on a socket (support/net) and
// every block of a database file (support/database) opens with it.
//
// Image, every integer little-endian:
//   offset  0, 4 bytes: check word, always 0xFEFE (bytes FE FE 00 00)
//   offset  4, 4 bytes: length. On a socket: the data bytes that follow the header. In a database
//                       file: the whole block (header, data and spare bytes).
//   offset  8, 4 bytes: kind. On a socket: first letter * 256 + second letter (on the wire:
//                       second, first, 0, 0). In a database file: the block's status, 'N' live,
//                       'D' deleted, 'R' removed (a framed kind is also taken as valid there).
//   offset 12, 8 bytes: value, signed. On a socket: 0 unless the sender sets it. In a database
//                       file: a freed block's link to the next freed block (0 in a live block).
//
// Invariant: the struct is exactly its image (no padding, alignment 1), so it is sent, received,
// read and written as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/text/little_endian.h"

inline constexpr uint32_t kBlockCheckWord = 0xFEFE;
inline constexpr size_t kBlockHeaderSize = 20;

struct BlockHeader {
  vqUInt32 checkWord;
  vqUInt32 length;
  vqUInt32 kind;
  vqInt64 value;
};

static_assert(sizeof(BlockHeader) == kBlockHeaderSize && alignof(BlockHeader) == 1,
              "BlockHeader must be its 20-byte image");
static_assert(offsetof(BlockHeader, length) == 4 && offsetof(BlockHeader, kind) == 8 &&
              offsetof(BlockHeader, value) == 12);
