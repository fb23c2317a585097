// vqBtreeKey: the abstract key of a vqBtree. A derived class owns the key bytes and supplies their
// size and the two comparisons; the tree never interprets the bytes itself. Each key also carries
// the link of the page slot it was loaded from or is stored into.
#pragma once

#include <cstdint>
#include <cstring>

class vqBtreeKey {
 public:
  // `bytes` points at KeySize() bytes owned by the derived class; the link starts at 0.
  explicit vqBtreeKey(uint8_t* bytes) : link_(0), bytes_(bytes) {}
  virtual ~vqBtreeKey() = default;
  vqBtreeKey(const vqBtreeKey&) = delete;
  vqBtreeKey& operator=(const vqBtreeKey&) = delete;

  // Number of key bytes (constant for a class).
  virtual int KeySize() const = 0;
  // True when this key equals `other` (an object of the same class).
  virtual bool IsEqual(const vqBtreeKey& other) const = 0;
  // True when this key orders after `other` (an object of the same class).
  virtual bool IsGreater(const vqBtreeKey& other) const = 0;

  uint64_t Link() const { return link_; }
  void SetLink(uint64_t link) { link_ = link; }
  uint8_t* Bytes() { return bytes_; }
  const uint8_t* Bytes() const { return bytes_; }

  // Copies the link and the key bytes of `other` (an object of the same class).
  void CopyFrom(const vqBtreeKey& other) {
    if (&other == this) return;
    link_ = other.link_;
    std::memcpy(bytes_, other.bytes_, static_cast<size_t>(KeySize()));
  }

 private:
  uint64_t link_;
  uint8_t* bytes_;
};
