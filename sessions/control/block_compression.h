// The zlib streams inside sealed blocks: compression as the sender's one-call compression makes
// it, and a bounded expansion for the receiver.
//
// zlib's own state (its window and tables hold plain message bytes) is allocated through an
// allocator that zero-fills every block before it is freed, or before it is kept, wiped, for the
// same thread's next stream (a few blocks per thread, freed when the thread ends).
//
// Thread safety: free functions on the caller's buffers; any thread.
#pragma once

#include <cstdint>

class WipedBytes;

// Compresses data[0..length) into one zlib stream at `level` (-1 default, 0 stored, 1 to 9), the
// same bytes zlib's one-call compression writes. Returns true with the stream in
// out[0..*outLength); false when the level is refused or the stream does not fit in `capacity`
// (the contents of `out` are then undefined).
bool CompressBlock(const uint8_t* data, uint32_t length, int level, uint8_t* out,
                   uint32_t capacity, uint32_t* outLength);

enum class ExpandResult {
  kOk,
  kTooLarge,   // the stream expands to more than the cap
  kBroken,     // not a zlib stream, damaged, cut short, or followed by further bytes
  kNoMemory,
};

// Expands data[0..length), which must be exactly one whole zlib stream, into `plain`, growing it
// as the output needs (starting from 2 x length + 140 bytes) but never past `cap` + 1 bytes.
// Returns kOk with the plain bytes in plain->Data()[0..*plainLength); on any other result
// `*plainLength` is 0 and `plain` is wiped.
ExpandResult ExpandBlock(const uint8_t* data, uint32_t length, uint32_t cap, WipedBytes* plain,
                         uint32_t* plainLength);
