/*
 * Reads a list's data and index files byte by byte and checks them against each other, beside
 * small helpers that open a list and store entries. ReadRawList first walks the data file's blocks
 * and collects live records by address, then walks the index tree in key order; ExpectAgreement
 * compares the two results in both directions. The offsets and sizes are spelled out here so that
 * the check does not lean on the code under test. Close a database before its files are read this
 * way, so that the bytes are final.
 */
#include "lists_test_helper.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <set>

#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "app/lists/open_database.h"
#include "support/files/name_compare.h"
#include "tests/common/file_bytes.h"

namespace {

constexpr size_t kHeaderSize = 86;  // revision E
constexpr size_t kBlockHeader = 20;
constexpr size_t kKeySize = 272;
// A slot is an 8-byte child link followed by the key, 280 bytes; the key is 256 name bytes, then
// the record address at 256 and the tag at 264.
constexpr size_t kSlotSize = kKeySize + 8;
constexpr int kCapacity = 10;  // order 11

// Stops at the first zero or after 256 bytes, so an unterminated name cannot run into the address;
// at() throws when the offset lies outside the file.
std::string NameAt(const std::vector<uint8_t>& bytes, size_t offset) {
  std::string name;
  for (size_t i = 0; i < 256 && bytes.at(offset + i) != 0; ++i) {
    name.push_back(static_cast<char>(bytes[offset + i]));
  }
  return name;
}

struct CaseFolded {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

}  // namespace

ListFiles::ListFiles() {
  app.SetDefaults();
  app.windows = &windows;
  vqCaseSensitiveNames = 1;
}

ListFiles::~ListFiles() { app.CloseDatabases(); }

std::unique_ptr<vqIndexedDatabase> ListFiles::Open() {
  return OpenDatabase(app, vqString(Path().c_str()), nullptr, 0);
}

bool ListFiles::Reported(const std::string& text) const {
  for (const std::string& line : windows.Texts(RecordingWindows::Kind::kStatusLine)) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  // With an error code the iterator does not throw: a folder that cannot be read gives an empty
  // result.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool SaveConnection(vqIndexedDatabase* database, const std::string& name,
                    const std::string& address, int port) {
  ConnectionRecord entry(database);
  entry.Set(name.c_str(), address.c_str(), port, nullptr);
  return SaveListEntry(entry) == 1;
}

std::string RawRecord::Text(size_t field) const {
  if (field >= fields.size()) return std::string();
  std::string text;
  for (uint8_t byte : fields[field]) {
    if (byte == 0) break;
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

int32_t RawRecord::Port() const {
  if (fields.size() < 3 || fields[2].size() != 4) return INT32_MIN;
  return static_cast<int32_t>(Get32(fields[2], 0));
}

const RawRecord* RawList::Find(const std::string& name) const {
  for (const Key& key : keys) {
    // The first key that matches decides: if its address has no readable record the answer is
    // null, and later keys are not tried.
    if (strcasecmp(key.name.c_str(), name.c_str()) != 0) continue;
    auto found = records.find(key.address);
    return found != records.end() ? &found->second : nullptr;
  }
  return nullptr;
}

RawList ReadRawList(const std::string& dataPath, const std::string& indexPath,
                    bool damagedData) {
  RawList list;
  const std::vector<uint8_t> data = ReadBytes(dataPath);
  if (data.size() < kHeaderSize) {
    ADD_FAILURE() << "data file too short";
    return list;
  }
  const uint64_t heapStart = Get64(data, 16);
  // The larger of the two ends, so bytes past the header's value are walked too, and a header that
  // claims more than the file holds fails the strict walk.
  const uint64_t freeSpace = std::max<uint64_t>(Get64(data, 8), data.size());
  uint64_t at = heapStart;
  while (at < freeSpace) {
    const bool header = at + kBlockHeader <= data.size() && Get32(data, at) == 0xFEFE;
    const uint32_t length = header ? Get32(data, at + 4) : 0;
    // A length below 20 would stall the walk or land inside the same header, so it counts as no
    // block.
    if (!header || length < kBlockHeader || at + length > data.size()) {
      if (damagedData) {
        ++at;
        continue;
      }
      ADD_FAILURE() << "blocks do not tile the data file at " << at;
      break;
    }
    const uint64_t address = at + kBlockHeader;
    // A live record carries tag -1 and repeats its own address: the first block, at 65111, has
    // data address 65131, and the eight bytes at 65139 must hold 65131.
    if (Get32(data, at + 8) == 'N' && length >= kBlockHeader + 20 &&
        Get64(data, address) == ~uint64_t{0} && Get64(data, address + 8) == address) {
      RawRecord record;
      record.address = address;
      const uint64_t end = at + length;
      const uint32_t count = Get32(data, address + 16);
      uint64_t field = address + 20;
      for (uint32_t i = 0; i < count && field + 4 <= end; ++i) {
        const uint32_t size = Get32(data, field);
        field += 4;
        if (field + size > end) break;
        record.fields.emplace_back(data.begin() + field, data.begin() + field + size);
        field += size;
      }
      // Kept only if every announced field fitted inside the block; a partly read record would
      // otherwise pass as a shorter one.
      if (record.fields.size() == count && count > 0) list.records[address] = record;
    }
    at += length;
  }

  const std::vector<uint8_t> index = ReadBytes(indexPath);
  if (index.size() < kHeaderSize + 32) {
    ADD_FAILURE() << "index file too short";
    return list;
  }
  EXPECT_EQ(Get32(index, kHeaderSize + 4), kSlotSize);
  list.headerKeyCount = static_cast<int32_t>(Get32(index, kHeaderSize + 8));
  const int height = static_cast<int>(Get32(index, kHeaderSize + 16));
  std::set<uint64_t> seen;
  // A page is a 4-byte count, an 8-byte leftmost link and the slots. Visiting the leftmost child
  // first, then each key followed by its slot's child, yields the keys in ascending order.
  std::function<void(uint64_t, int)> visit = [&](uint64_t page, int depth) {
    // The set of seen pages stops cycles and shared children; the depth limit catches links that
    // lead below the stated height.
    if (depth > height || !seen.insert(page).second || page + 12 > index.size()) {
      ADD_FAILURE() << "bad page link " << page;
      return;
    }
    const int count = static_cast<int>(Get32(index, page));
    if (count < 0 || count > kCapacity || page + 12 + count * kSlotSize > index.size()) {
      ADD_FAILURE() << "bad page " << page;
      return;
    }
    const uint64_t leftmost = Get64(index, page + 4);
    if (leftmost != 0) visit(leftmost, depth + 1);
    for (int i = 0; i < count; ++i) {
      const size_t slot = page + 12 + i * kSlotSize;
      RawList::Key key;
      key.name = NameAt(index, slot + 8);
      key.address = Get64(index, slot + 8 + 256);
      key.tag = static_cast<int64_t>(Get64(index, slot + 8 + 264));
      list.keys.push_back(key);
      const uint64_t link = Get64(index, slot);
      if (link != 0) visit(link, depth + 1);
    }
  };
  visit(Get64(index, kHeaderSize + 20), 1);
  return list;
}

void ExpectAgreement(const RawList& list) {
  EXPECT_EQ(static_cast<size_t>(list.headerKeyCount), list.keys.size());
  std::set<std::string, CaseFolded> names;
  for (size_t i = 0; i < list.keys.size(); ++i) {
    const RawList::Key& key = list.keys[i];
    if (i > 0) {
      EXPECT_LT(strcasecmp(list.keys[i - 1].name.c_str(), key.name.c_str()), 0)
          << "keys out of order: " << list.keys[i - 1].name << ", " << key.name;
    }
    EXPECT_EQ(key.tag, -1) << key.name;
    auto record = list.records.find(key.address);
    if (record == list.records.end()) {
      ADD_FAILURE() << "key " << key.name << " leads to no record";
      continue;
    }
    EXPECT_EQ(record->second.Text(0), key.name);
    names.insert(key.name);
  }
  // The other direction: a record that no key names is an error. The set folds case, so a record
  // differing from an indexed name only in case passes.
  for (const auto& [address, record] : list.records) {
    EXPECT_EQ(names.count(record.Text(0)), 1u) << "record not indexed: " << record.Text(0);
  }
}
