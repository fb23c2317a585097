// The plain content of the mail and chatroom credential files, before it is enciphered (integers
// 4 bytes little-endian):
//
//   offset   size  field
//   0        4     N1: length of the user name
//   4        N1    user name, no terminator
//   4 + N1   4     N2: length of the password
//   8 + N1   N2    password, no terminator
//
// A record is exactly 8 + N1 + N2 bytes; a reader accepts N1 and N2 of at most 255. The bytes come
// from a file anyone with access to the folder may have changed: every length is checked against
// what is there before anything is read. Any thread (on its own arguments).
#pragma once

#include <cstdint>

#include "support/text/byte_buffer.h"
#include "support/text/vq_string.h"

// Longest user name and password a reader accepts.
inline constexpr uint32_t kCredentialFieldMax = 255;

// Builds the record of `userName` and `password` into *record (its old block wiped first). No
// length limit is applied (a reader refuses fields over kCredentialFieldMax). Returns true; false
// when memory runs out (*record is then left as it was).
bool BuildCredentialRecord(const vqString& userName, const vqString& password,
                           vqByteBuffer* record);

// Reads the record of `length` bytes at `data`. Returns true with both fields in *userName and
// *password (their old blocks wiped). False when the record is shorter than 4 or 8 + N1 bytes,
// N1 or N2 passes kCredentialFieldMax, the length is not exactly 8 + N1 + N2, or memory runs out;
// *userName and *password are then left as they were.
bool ParseCredentialRecord(const uint8_t* data, uint32_t length, vqString* userName,
                           vqString* password);
