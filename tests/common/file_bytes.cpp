/*
 * Converts integers to and from little-endian bytes by shifting, so the result does not depend on
 * the machine's byte order. An offset that runs past the end throws std::out_of_range from at().
 */
#include "tests/common/file_bytes.h"

#include "tests/common/scratch_folder.h"

uint64_t Get64(const std::vector<uint8_t>& bytes, size_t offset) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes.at(offset + i);
  return value;
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  // Starts at the highest byte: 01 02 00 00 gives 0x0201, which is 513.
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes.at(offset + i);
  return value;
}

void Put64(std::vector<uint8_t>* bytes, size_t offset, uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes->at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void Put32(std::vector<uint8_t>* bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes->at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

void Poke64(const std::string& path, size_t offset, uint64_t value) {
  // The whole file is read and written back; a bad offset throws before WriteBytes is reached.
  std::vector<uint8_t> bytes = ReadBytes(path);
  Put64(&bytes, offset, value);
  WriteBytes(path, bytes);
}

void Poke32(const std::string& path, size_t offset, uint32_t value) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  Put32(&bytes, offset, value);
  WriteBytes(path, bytes);
}
