// PBKDF2 (RFC 2898) with HMAC-SHA1 as the pseudo-random function.
#pragma once

#include <cstddef>
#include <cstdint>

// Derives `outputLength` bytes from the password and salt with `iterations` rounds (an iteration
// count below 1 counts as 1) into `output`. Block i (from 1) is U1 ^ ... ^ Uc with U1 =
// HMAC(password, salt || i as 4 big-endian bytes) and Uj = HMAC(password, Uj-1); the blocks are
// concatenated and cut to the output length. No failure; no allocation. Any thread may call it.
void Pbkdf2HmacSha1(const uint8_t* password, size_t passwordLength, const uint8_t* salt,
                    size_t saltLength, int iterations, uint8_t* output, size_t outputLength);
