// Loads a fuzzed configuration file and rewrites one key in it. Input: one selector byte (which
// key is written, and whether comments are recognised), then the file's bytes.
// Checked: the rewrite changes the key's values (or adds the key) and no other setting.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/files/profile.h"

namespace {

const std::string& ScratchPath() {
  static const std::string path = [] {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("quorin_profile_fuzz_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    return (folder / "quorin.ini").string();
  }();
  return path;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Entries(const vqProfile& profile) {
  Pairs pairs;
  for (vqListNode* node = profile.First(); node != nullptr; node = node->Next()->Next()) {
    Check(node->Next() != nullptr);
    const vqString& key = *static_cast<const vqString*>(node->Payload());
    const vqString& value = *static_cast<const vqString*>(node->Next()->Payload());
    pairs.emplace_back(std::string(key.c_str(), key.Length()),
                       std::string(value.c_str(), value.Length()));
  }
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  static const char* const kKeys[] = {"Width", "A", "time_out_secs", "x#y", "Key"};
  const char* key = kKeys[(data[0] & 0x7F) % (sizeof kKeys / sizeof kKeys[0])];
  const bool comments = (data[0] & 0x80) == 0;
  const std::string& path = ScratchPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  vqProfile before;
  before.EnableComments(comments);
  Check(before.Open(path.c_str()) == 1);
  Pairs expected = Entries(before);
  bool had = false;
  for (auto& pair : expected) {
    if (pair.first == key) {
      pair.second = "new value";
      had = true;
    }
  }
  if (!had) expected.emplace_back(key, "new value");
  before.GetText(key, false);
  before.GetNumber(key);
  Check(before.SetText(key, "new value") != 0);

  vqProfile after;
  after.EnableComments(comments);
  Check(after.Open(path.c_str()) == 1);
  Check(Entries(after) == expected);
  return 0;
}
