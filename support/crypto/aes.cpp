/*
 * Expands AES keys and passes single blocks or counter-mode runs to one of three implementations.
 * AesSetEncryptKey has to succeed on a schedule before the other functions use it. Each call then
 * picks its path anew: AES instructions if the processor check allows them, else the portable
 * functions, which choose between a byte-shuffle and a generic bitsliced version.
 */
#include "support/crypto/aes.h"

#include <cstring>

#include "support/crypto/aes_bitsliced.h"
#include "support/crypto/aes_sbox_circuit.h"
#include "support/crypto/cpu_features.h"
#include "support/platform/wipe_secret.h"

namespace {

uint32_t LoadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void StoreBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// The S-box on each byte of a key word, through the circuit: a table indexed by key bytes would
// leak them through the cache.
uint32_t SubWord(uint32_t w) {
  // Plane i gathers bit i of the four bytes, byte b landing in bit b. For w = 0x00000100, bit 0 of
  // byte 1 is set, so planes[0] becomes 2 and the others stay 0.
  uint32_t planes[8];
  for (int i = 0; i < 8; ++i) {
    planes[i] = 0;
    for (int b = 0; b < 4; ++b) planes[i] |= ((w >> (8 * b + i)) & 1) << b;
  }
  aes_circuit::SubBytesWithoutConstant(planes);
  uint32_t out = 0;
  for (int i = 0; i < 8; ++i) {
    for (int b = 0; b < 4; ++b) out |= ((planes[i] >> b) & 1) << (8 * b + i);
  }
  WipeSecret(planes, sizeof planes);
  // The circuit leaves out the S-box constant, so it is added to all four bytes here; a zero byte
  // gives 0x63.
  return out ^ 0x63636363;
}

}  // namespace

// Takes the key length in bytes or in bits. Returns 1, or 0 for another length, with rounds set to
// 0 and the round keys untouched.
int AesSetEncryptKey(const uint8_t* key, int keyLength, vqAesSchedule* schedule) {
  int keyBytes = 0;
  switch (keyLength) {
    case 16: case 128: keyBytes = 16; break;
    case 24: case 192: keyBytes = 24; break;
    case 32: case 256: keyBytes = 32; break;
    default:
      schedule->rounds = 0;
      return 0;
  }
  const int nk = keyBytes / 4;
  // A 16-byte key gives nk = 4, 10 rounds and 44 words; a 32-byte key gives 8, 14 and 60.
  const int rounds = nk + 6;
  const int words = 4 * (rounds + 1);
  uint32_t w[4 * (kAesMaxRounds + 1)];
  for (int i = 0; i < nk; ++i) w[i] = LoadBe32(key + 4 * i);
  uint32_t rcon = 0x01;
  for (int i = nk; i < words; ++i) {
    uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (rcon << 24);
      // After 0x80 the shift gives 0x100, which the reduction turns into 0x1B.
      rcon = (rcon << 1) ^ ((rcon & 0x80) ? 0x11B : 0);  // times x in GF(2^8)
    } else if (nk > 6 && i % nk == 4) {
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  for (int i = 0; i < words; ++i) StoreBe32(schedule->roundKeyBytes + 4 * i, w[i]);
  WipeSecret(w, sizeof w);
  schedule->rounds = rounds;
  aes_bitsliced::SliceRoundKeys(schedule);
  return 1;
}

void AesEncryptBlockPortable(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize],
                             const vqAesSchedule& schedule) {
  if (CryptoUseByteShuffle()) {
    aes_bitsliced_ssse3::EncryptBlocks(schedule, in, out, 1);
  } else {
    aes_bitsliced_generic::EncryptBlocks(schedule, in, out, 1);
  }
}

void AesCtrXorBlocksPortable(const vqAesSchedule& schedule, uint64_t counterLow,
                             uint64_t counterHigh, uint8_t* data, size_t blocks) {
  if (CryptoUseByteShuffle()) {
    aes_bitsliced_ssse3::CtrXorBlocks(schedule, counterLow, counterHigh, data, blocks);
  } else {
    aes_bitsliced_generic::CtrXorBlocks(schedule, counterLow, counterHigh, data, blocks);
  }
}

void AesEncryptBlock(const uint8_t in[kAesBlockSize], uint8_t out[kAesBlockSize],
                     const vqAesSchedule& schedule) {
  if (CryptoUseAesInstructions()) {
    AesEncryptBlockInstructions(in, out, schedule);
  } else {
    AesEncryptBlockPortable(in, out, schedule);
  }
}

void AesCtrXorBlocks(const vqAesSchedule& schedule, uint64_t counterLow, uint64_t counterHigh,
                     uint8_t* data, size_t blocks) {
  if (CryptoUseAesInstructions()) {
    AesCtrXorBlocksInstructions(schedule, counterLow, counterHigh, data, blocks);
  } else {
    AesCtrXorBlocksPortable(schedule, counterLow, counterHigh, data, blocks);
  }
}
