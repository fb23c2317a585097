// AES in counter mode over a CipherContext: the keystream position persists in the context, so a
// message processed in pieces of any sizes gives the same bytes as in one piece.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/crypto/cipher_context.h"

// XORs `length` bytes of `data` in place with the keystream. Whenever the keystream block is used
// up the 64-bit little-endian counter in bytes 0..7 of the counter block is incremented (carrying
// through byte 7 at most) and the next keystream block is its encryption. REQUIRES: a context
// prepared by CipherInit or its siblings. No failure. One thread at a time per context.
void AesCtrCrypt(uint8_t* data, size_t length, CipherContext* context);
