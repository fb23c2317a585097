// The portable SHA-1 compression, for processors without the SHA instructions: the message schedule
// four words at a time in vector registers (plain code where the processor has none), computed a
// few groups ahead of the rounds so that the processor overlaps the two.
//
// It is compiled twice: for any processor, and for x86 processors with SSSE3, whose byte shuffle
// loads four big-endian message words in one instruction and whose other instructions the compiler
// then also chooses from. Sha1CompressBlocksPortable (sha1.h) picks one; the tests call both.
//
// CompressBlocks: as Sha1CompressBlocks in sha1.h. The SSSE3 version REQUIRES
// CryptoUseByteShuffle(). Any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sha1_portable_generic {
void CompressBlocks(uint32_t h[5], const uint8_t* data, size_t blocks);
}  // namespace sha1_portable_generic

namespace sha1_portable_ssse3 {
void CompressBlocks(uint32_t h[5], const uint8_t* data, size_t blocks);
}  // namespace sha1_portable_ssse3
