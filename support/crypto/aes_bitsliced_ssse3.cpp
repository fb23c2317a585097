// The bit-sliced AES core compiled for SSSE3, whose byte shuffle does ShiftRows and the row
// rotations in one instruction each. The build gives this file (and only it) -mssse3 on x86; on
// other processors it is the generic code again and never chosen.
#define VQ_AES_BITSLICED_NAMESPACE aes_bitsliced_ssse3
#include "support/crypto/aes_bitsliced_body.h"
