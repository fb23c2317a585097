// Runs of zero bytes, which the packed page and chunk images leave out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// True when the 8 bytes at `at` are all zero.
inline bool IsZeroWord(const uint8_t* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof(word));
  return word == 0;
}

// The end of the run of zeros of bytes[0..size) that starts at `from` (`from` when that byte is
// not zero); a word at a time where it can.
inline size_t ZeroRunEnd(const uint8_t* bytes, size_t size, size_t from) {
  size_t end = from;
  while (end + sizeof(uint64_t) <= size && IsZeroWord(bytes + end)) end += sizeof(uint64_t);
  while (end < size && bytes[end] == 0) ++end;
  return end;
}
