// Opens a fuzzed database file image, walks it with FindNextBlock, and runs a short
// allocate/delete script from the rest of the input. Input: u16 image length, the image, then
// script bytes (op, argument) pairs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "support/database/database.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t imageSize = data[0] | (data[1] << 8);
  if (imageSize > size - 2) imageSize = size - 2;
  static const FuzzScratchFile scratch("fuzzed.vqd");
  const std::string& path = scratch.Path();
  scratch.Write(data + 2, imageSize);
  const uint8_t* script = data + 2 + imageSize;
  const size_t scriptSize = size - 2 - imageSize;

  vqDatabase db;
  if (db.Open(path.c_str(), true) == vqDatabaseError::kNoError) {
    FuzzCheck(db.HeapStart() >= db.HeaderSize() && db.FreeSpaceAddress() >= db.HeapStart());
    int walked = 0;
    for (uint64_t at = db.FindNextBlock(0); at != 0 && walked < 256; ++walked) {
      FuzzCheck(at >= db.HeapStart() && at < db.FreeSpaceAddress());
      at = db.FindNextBlock(at + 1);
    }
    // Blocks handed out in this run, each filled with its own byte: none may overlap another
    // or be changed by a later step, whatever the image held.
    struct Owned {
      uint64_t address;
      uint32_t size;
      uint8_t fill;
    };
    std::vector<Owned> live;
    uint8_t nextFill = 1;
    auto forget = [&](uint64_t address) {
      for (size_t k = 0; k < live.size(); ++k) {
        if (live[k].address == address) {
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
          return;
        }
      }
    };
    for (size_t i = 0; i + 1 < scriptSize && i < 128; i += 2) {
      const uint8_t op = script[i];
      const uint8_t arg = script[i + 1];
      switch (op % 4) {
        case 0:
        case 1: {
          const uint32_t size = arg * 3u;
          const uint64_t address = db.Allocate(size, (op >> 2) % 3);
          if (address != 0) {
            FuzzCheck(address >= db.HeapStart() + db.BlockHeaderSize() &&
                  address + size <= db.FreeSpaceAddress());
            const uint64_t start = address - db.BlockHeaderSize();
            for (const Owned& other : live) {
              const uint64_t otherStart = other.address - db.BlockHeaderSize();
              FuzzCheck(start >= other.address + other.size || otherStart >= address + size);
            }
            std::vector<uint8_t> fill(size, nextFill);
            FuzzCheck(db.Write(fill.data(), size, address) == vqDatabaseError::kNoError);
            live.push_back({address, size, nextFill});
            nextFill = static_cast<uint8_t>(nextFill % 250 + 1);
          }
          break;
        }
        case 2: {
          // Delete one of ours, or an address taken from the input.
          const uint64_t address =
              live.empty() ? db.HeapStart() + arg : live[arg % live.size()].address;
          if (db.DeleteBlock(address, (op >> 2) & 1)) forget(address);
          break;
        }
        default: {
          if (!live.empty()) {
            const Owned& block = live[arg % live.size()];
            std::vector<uint8_t> fill(block.size, block.fill);
            // A failed write shows in the read-back check below.
            (void)db.Write(fill.data(), fill.size(), block.address, false, op & 4);
          }
          db.Checksum(arg, db.HeapStart(), op & 8);
          (void)db.RefreshHeader();  // any result: only the state it leaves counts
          break;
        }
      }
    }
    for (const Owned& block : live) {
      std::vector<uint8_t> bytes(block.size);
      FuzzCheck(db.Read(bytes.data(), bytes.size(), block.address) == vqDatabaseError::kNoError);
      for (uint8_t b : bytes) FuzzCheck(b == block.fill);
    }
    (void)db.Close();
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return 0;
}
