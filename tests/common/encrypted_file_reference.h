// An independent reader and writer of enciphered files: the header and the fields by hand, the
// sealed name and the data by OpenSSL's PBKDF2, AES-ECB over the counter blocks and HMAC, so that
// the tests of every owner of such files can check stored bytes without our cipher code.
#pragma once

#include <cstdint>
#include <string>

#include "tests/common/crypto_reference.h"

// A file in the enciphered layout (mode 1 to 3) holding `data` under `password`, with `name` as
// the sealed name, the given salts (4 x mode + 4 bytes each) and `filler` after the salt,
// verifier and tag in their 16-byte fields.
Bytes RefWriteFile(int mode, const Bytes& password, const std::string& name, const Bytes& data,
                   const Bytes& nameSalt, const Bytes& dataSalt, uint8_t filler = 0xA5);

struct RefContents {
  std::string name;
  Bytes data;
};

// Reads a file of the enciphered layout under `password`; false with the reason in *why for
// anything out of place (header, lengths, either seal).
bool RefReadFile(const Bytes& file, const Bytes& password, RefContents* out, std::string* why);
