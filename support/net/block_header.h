// The 20-byte header that opens every framed block on a socket (and every block of a database
// file, which gives the kind and value fields its own meaning).
//
// Wire image, every integer little-endian:
//   offset  0, 4 bytes: check word, always 0xFEFE (bytes FE FE 00 00)
//   offset  4, 4 bytes: length, the number of data bytes that follow the header
//   offset  8, 4 bytes: kind, first letter * 256 + second letter (on the wire: second, first, 0, 0)
//   offset 12, 8 bytes: value, signed, 0 unless the sender sets it
// A block on the wire is its 20 header bytes immediately followed by exactly `length` data bytes;
// nothing separates blocks.
//
// Invariant: the struct is exactly its wire image (no padding, alignment 1), so it is sent and
// received as it is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/text/little_endian.h"

inline constexpr uint32_t kBlockCheckWord = 0xFEFE;
inline constexpr size_t kBlockHeaderSize = 20;

// Kind of a block whose letters are (first, second).
constexpr uint32_t BlockKind(char first, char second) {
  return static_cast<uint32_t>(static_cast<unsigned char>(first)) * 256u +
         static_cast<unsigned char>(second);
}

// Kinds the socket layer builds itself; the sessions define theirs with BlockKind.
inline constexpr uint32_t kBlockKindData = BlockKind('S', 'V');  // a block with its data
inline constexpr uint32_t kBlockKindAck = BlockKind('W', 'V');   // a bare acknowledgement

struct BlockHeader {
  vqUInt32 checkWord;
  vqUInt32 length;
  vqUInt32 kind;
  vqInt64 value;
};

static_assert(sizeof(BlockHeader) == kBlockHeaderSize && alignof(BlockHeader) == 1,
              "BlockHeader must be its 20-byte wire image");
static_assert(offsetof(BlockHeader, length) == 4 && offsetof(BlockHeader, kind) == 8 &&
              offsetof(BlockHeader, value) == 12);
