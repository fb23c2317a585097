// Constant-time AES for processors without the AES instructions: eight blocks at a time in
// bit-sliced form, with no table lookup and no branch that depends on the key or the data.
//
// Layout. The eight blocks become eight planes of 16 bytes: plane i holds bit i of every byte, and
// in it byte j holds, at bit k, that bit of byte j of block k. Byte j is the state byte of row
// j % 4 and column j / 4, as in the block, so ShiftRows and the row rotations of MixColumns move
// whole bytes of a plane: a byte shuffle each where the processor has one. SubBytes is the circuit
// of aes_sbox_circuit.h on the planes. The round keys are kept in the same layout, with the S-box
// constant 0x63 folded into every key but the first (SubBytes here leaves it out).
//
// The core is compiled twice: for any processor (plain vector code, which the compiler maps to
// whatever the target offers; on x86 that is SSE2, without a byte shuffle), and with SSSE3's byte
// shuffle for x86 processors that have it. The AES functions of aes.h pick one; the tests call
// both.
//
// Every function may be called by any thread; the schedule is only read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/crypto/aes.h"

namespace aes_bitsliced {

// Blocks computed in one pass; fewer cost as much as eight.
constexpr size_t kBatchBlocks = 8;

// Fills schedule->slicedRoundKeys from its roundKeyBytes and rounds. REQUIRES: those are set.
void SliceRoundKeys(vqAesSchedule* schedule);

}  // namespace aes_bitsliced

// The two compilations of the core, with the same contracts:
//   EncryptBlocks: encrypts `blocks` consecutive 16-byte blocks of `in` into `out` (the same or
//     not overlapping).
//   CtrXorBlocks: as AesCtrXorBlocks in aes.h.
// REQUIRES: a schedule set up by AesSetEncryptKey with success. The SSSE3 versions REQUIRE
// CryptoUseByteShuffle().
namespace aes_bitsliced_generic {
void EncryptBlocks(const vqAesSchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks);
void CtrXorBlocks(const vqAesSchedule& schedule, uint64_t counterLow, uint64_t counterHigh,
                  uint8_t* data, size_t blocks);
}  // namespace aes_bitsliced_generic

namespace aes_bitsliced_ssse3 {
void EncryptBlocks(const vqAesSchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks);
void CtrXorBlocks(const vqAesSchedule& schedule, uint64_t counterLow, uint64_t counterHigh,
                  uint8_t* data, size_t blocks);
}  // namespace aes_bitsliced_ssse3
