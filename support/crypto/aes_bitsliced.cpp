// The bit-sliced AES core for any processor, and the round keys in its layout.
#define VQ_AES_BITSLICED_NAMESPACE aes_bitsliced_generic
#include "support/crypto/aes_bitsliced_body.h"

void aes_bitsliced::SliceRoundKeys(vqAesSchedule* schedule) {
  using namespace aes_bitsliced_generic;
  Plane x[kPlanes];
  for (int r = 0; r <= schedule->rounds; ++r) {
    uint8_t key[kAesBlockSize];
    std::memcpy(key, schedule->roundKeyBytes + r * kAesBlockSize, sizeof key);
    if (r > 0) {
      for (uint8_t& b : key) b ^= 0x63;  // the S-box constant that SubBytes leaves out
    }
    // Eight copies of the key: every byte of every plane is then 0x00 or 0xFF.
    for (Plane& block : x) block = LoadPlane(key);
    Transpose(x);
    for (int i = 0; i < kPlanes; ++i) {
      StorePlane(schedule->slicedRoundKeys + r * kSlicedKeyBytes + kAesBlockSize * i, x[i]);
    }
    WipeSecret(key, sizeof key);
  }
  WipeSecret(x, sizeof x);
}
