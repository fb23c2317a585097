/*
 * Builds and checks an enciphered file image in memory: a 16-byte header, a name block of n bytes,
 * a 4-byte data length l, the data's salt and verifier in 16-byte fields, l bytes of ciphertext
 * and the tag in a last 16-byte field. RefWriteFile seals name and data separately under the same
 * password and joins the parts in that order. RefReadFile finds them again by offset, checking the
 * lengths before it slices.
 */
#include "tests/common/encrypted_file_reference.h"

#include <algorithm>
#include <iterator>

namespace {

void PutWord(Bytes* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const Bytes& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return value;
}

// A field longer than 16 bytes would be cut; the 16-byte salt of mode 3 gets no filler.
Bytes Padded16(Bytes field, uint8_t filler) {
  field.resize(16, filler);
  return field;
}

}  // namespace

Bytes RefWriteFile(int mode, const Bytes& password, const std::string& name, const Bytes& data,
                   const Bytes& nameSalt, const Bytes& dataSalt, uint8_t filler) {
  auto append = [](Bytes* to, const Bytes& part) {
    std::copy(part.begin(), part.end(), std::back_inserter(*to));
  };
  RefSealed sealedName = RefSeal(mode, password, nameSalt, FromText(name));
  Bytes nameBlock{static_cast<uint8_t>(mode)};
  for (const Bytes& part :
       {nameSalt, sealedName.verifier, sealedName.ciphertext, sealedName.tag}) {
    append(&nameBlock, part);
  }
  RefSealed sealedData = RefSeal(mode, password, dataSalt, data);
  Bytes header(16);
  PutWord(&header, 0, 1002);
  PutWord(&header, 4, 0xFEFE);
  PutWord(&header, 8, static_cast<uint32_t>(mode));
  PutWord(&header, 12, static_cast<uint32_t>(nameBlock.size()));
  Bytes length(4);
  PutWord(&length, 0, static_cast<uint32_t>(data.size()));
  Bytes file;
  for (const Bytes& part : {header, nameBlock, length, Padded16(dataSalt, filler),
                            Padded16(sealedData.verifier, filler), sealedData.ciphertext,
                            Padded16(sealedData.tag, filler)}) {
    append(&file, part);
  }
  return file;
}

bool RefReadFile(const Bytes& file, const Bytes& password, RefContents* out, std::string* why) {
  if (file.size() < 16) return *why = "short", false;
  if (GetWord(file, 0) != 1002 || GetWord(file, 4) != 0xFEFE) return *why = "header", false;
  const int mode = static_cast<int>(GetWord(file, 8));
  if (mode < 1 || mode > 3) return *why = "mode", false;
  const size_t s = 4 * static_cast<size_t>(mode) + 4;
  const size_t n = GetWord(file, 12);
  // The name block holds 1 mode byte, s salt bytes, 2 verifier bytes, the ciphertext and 10 tag
  // bytes, so n is at least s + 13; a smaller n would make n - s - 13 below wrap around.
  if (n < 1 + s + 12 || file.size() < 16 + n + 4) return *why = "name length", false;
  const size_t l = GetWord(file, 16 + n);
  // The fixed parts take 16 + 4 + 3 x 16 = 68 bytes. In mode 3 a 5-byte name gives n = 34, so 100
  // data bytes make a file of 202.
  if (file.size() != 68 + n + l) return *why = "file length", false;
  auto slice = [&file](size_t at, size_t count) {
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                 file.begin() + static_cast<std::ptrdiff_t>(at + count));
  };
  if (file[16] != mode) return *why = "name mode", false;
  Bytes name;
  if (!RefOpen(mode, password, slice(17, s), slice(17 + s, 2), slice(19 + s, n - s - 13),
               slice(16 + n - 10, 10), &name)) {
    return *why = "name seal", false;
  }
  // Takes only the s, 2 and 10 used bytes of the padded fields, so the filler is not checked.
  if (!RefOpen(mode, password, slice(20 + n, s), slice(36 + n, 2), slice(52 + n, l),
               slice(52 + n + l, 10), &out->data)) {
    return *why = "data seal", false;
  }
  out->name.assign(name.begin(), name.end());
  return true;
}
