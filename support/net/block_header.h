// Framed blocks on a socket: a block is its 20-byte header (support/text/block_header.h, whose
// layout the database file shares) immediately followed by exactly `length` data bytes; nothing
// separates blocks. Here: the kinds, as letters.
#pragma once

#include <cstdint>

#include "support/text/block_header.h"

// Kind of a block whose letters are (first, second).
constexpr uint32_t BlockKind(char first, char second) {
  return static_cast<uint32_t>(static_cast<unsigned char>(first)) * 256u +
         static_cast<unsigned char>(second);
}

// Kinds the socket layer builds itself; the sessions define theirs with BlockKind.
inline constexpr uint32_t kBlockKindData = BlockKind('S', 'V');  // a block with its data
inline constexpr uint32_t kBlockKindAck = BlockKind('W', 'V');   // a bare acknowledgement
