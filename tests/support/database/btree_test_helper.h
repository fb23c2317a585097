// Shared pieces of the B-tree tests: a small key class with case-insensitive names and an
// independent checker that reads a tree's pages straight from its file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/database/btree.h"

// 24 key bytes: a 16-byte zero-padded name, compared without regard to ASCII case (bytes at or
// above 0x80 compare as themselves), then an 8-byte payload that comparisons ignore.
class TestKey : public vqBtreeKey {
 public:
  static constexpr int kNameSize = 16;
  static constexpr int kSize = 24;
  TestKey() : vqBtreeKey(storage_), storage_{} {}
  explicit TestKey(const std::string& name, uint64_t payload = 0);
  int KeySize() const override { return kSize; }
  bool IsEqual(const vqBtreeKey& other) const override { return Compare(other) == 0; }
  bool IsGreater(const vqBtreeKey& other) const override { return Compare(other) > 0; }
  void Set(const std::string& name, uint64_t payload = 0);
  std::string Name() const;
  uint64_t Payload() const;

 private:
  int Compare(const vqBtreeKey& other) const;
  uint8_t storage_[kSize];
};

// Orders names as TestKey does (for std::map models).
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

// What the checker found.
struct TreeShape {
  std::vector<std::string> names;   // in stored order
  std::vector<uint64_t> payloads;   // in stored order
  std::set<uint64_t> pages;         // data addresses of every reachable page
  std::vector<int> rootChildCounts; // key counts of the root's children, left to right
  std::set<std::string> innerNames; // keys held by pages that are not leaves
};

// Walks the tree from its root with raw reads and checks: keys strictly ascending, every leaf at
// the header's height, non-root pages hold at least capacity / 2 - 1 keys (a split at index
// half - 1 leaves that many) and at most capacity, the key and page counts equal the header's.
// Adds gtest failures; returns the shape.
TreeShape CheckTree(vqBtree* tree);

// Live ('N') blocks of a database file, found by walking the blocks from the heap start.
std::set<uint64_t> LiveDataAddresses(vqDatabase* file);
