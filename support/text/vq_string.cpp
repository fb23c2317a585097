// vqString lifetime, assignment and the growth step every edit goes through.
#include "support/text/vq_string.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/platform/wipe_secret.h"

namespace {
// What c_str() returns while a string has no block.
const char kEmptyText[1] = {0};
}  // namespace

const char* FormatModeText(vqFormatMode mode) {
  switch (mode) {
    case kFormatDecimal: return "decimal";
    case kFormatHex: return "hex";
    case kFormatOctal: return "octal";
    case kFormatByteCount: return "byte count";
    case kFormatGrouped: return "grouped";
  }
  return "unknown";
}

void vqStringBase::InitFormat() {
  formatMode_ = kFormatDecimal;
  formatFlag_ = 1;
  width_ = 0;
  fill_ = ' ';
}

void vqStringBase::Init() {
  text_ = nullptr;
  capacity_ = 0;
  length_ = 0;
  InitFormat();
}

vqString::vqString(const char* text) {
  if (text != nullptr) Assign(text);
}

void vqString::TakeFrom(vqString& other) {
  CopyFormat(other);
  text_ = other.text_;
  capacity_ = other.capacity_;
  length_ = other.length_;
  other.Init();
}

vqString::vqString(const vqString& other) : vqStringBase() {
  CopyFormat(other);
  if (other.length_ > 0) Assign(other.text_, other.length_);
}

vqString::vqString(vqString&& other) noexcept : vqStringBase() {
  TakeFrom(other);
}

vqString::~vqString() { std::free(text_); }

void vqString::Free() {
  std::free(text_);
  text_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

void vqString::Reset(bool wipe) {
  length_ = 0;
  InitFormat();
  if (text_ == nullptr) return;
  if (wipe) {
    // A wipe is asked for secrets (pass phrases, credentials): a store the optimiser may not drop.
    WipeSecret(text_, static_cast<size_t>(capacity_) + 1);
  } else {
    text_[0] = 0;
  }
}

int vqString::Assign(const char* text, uint32_t length) {
  if (text == nullptr) return 0;
  size_t n = length != 0 ? length : std::strlen(text);
  if (n > kMaxStringLength) return 0;
  return Splice(0, length_, text, static_cast<uint32_t>(n)) ? 1 : 0;
}

vqString& vqString::operator=(const char* text) {
  InitFormat();
  if (text == nullptr) {
    Reset(false);
  } else {
    // Assign directly rather than Reset first: Reset would zero the first byte of a text that
    // lies in this string's own block.
    Assign(text);
  }
  return *this;
}

vqString& vqString::operator=(const vqString& other) {
  if (this == &other) return *this;
  Reset(false);
  CopyFormat(other);
  if (other.length_ > 0) Assign(other.text_, other.length_);
  return *this;
}

vqString& vqString::operator=(vqString&& other) noexcept {
  if (this == &other) return *this;
  std::free(text_);
  TakeFrom(other);
  return *this;
}

const char* vqString::c_str() const { return text_ != nullptr ? text_ : kEmptyText; }

const char* vqString::TextAt(uint32_t position) const {
  if (text_ == nullptr) return kEmptyText;
  return text_ + (position < length_ ? position : length_);
}

bool vqString::Aliases(const char* p) const {
  if (text_ == nullptr || p == nullptr) return false;
  uintptr_t begin = reinterpret_cast<uintptr_t>(text_);
  uintptr_t q = reinterpret_cast<uintptr_t>(p);
  return q >= begin && q <= begin + capacity_;
}

bool vqString::Splice(uint32_t position, uint32_t removeCount, const char* source,
                      uint32_t sourceLength) {
  if (position > length_) position = length_;
  if (removeCount > length_ - position) removeCount = length_ - position;
  uint64_t needed = static_cast<uint64_t>(length_) - removeCount + sourceLength;
  if (needed > kMaxStringLength) return false;
  uint32_t newLength = static_cast<uint32_t>(needed);
  uint32_t tailFrom = position + removeCount;
  uint32_t tailLength = length_ - tailFrom;

  if (text_ != nullptr && capacity_ >= newLength) {
    // In place. A source inside our own block would be shifted by the tail move, so take a copy
    // of it first (texts are short; this path is rare).
    char* copy = nullptr;
    if (sourceLength > 0 && Aliases(source)) {
      copy = static_cast<char*>(std::malloc(sourceLength));
      if (copy == nullptr) return false;
      std::memcpy(copy, source, sourceLength);
      source = copy;
    }
    if (tailLength > 0 && removeCount != sourceLength) {
      std::memmove(text_ + position + sourceLength, text_ + tailFrom, tailLength);
    }
    if (sourceLength > 0) std::memcpy(text_ + position, source, sourceLength);
    std::free(copy);
    length_ = newLength;
    text_[length_] = 0;
    return true;
  }

  // Grow to exactly the size needed. The source is read before the old block is freed, so it
  // may lie inside it.
  char* block = static_cast<char*>(std::calloc(static_cast<size_t>(newLength) + 1, 1));
  if (block == nullptr) return false;
  if (position > 0) std::memcpy(block, text_, position);
  if (sourceLength > 0) std::memcpy(block + position, source, sourceLength);
  if (tailLength > 0) std::memcpy(block + position + sourceLength, text_ + tailFrom, tailLength);
  std::free(text_);
  text_ = block;
  capacity_ = newLength;
  length_ = newLength;
  return true;
}

uint32_t vqString::Append(const char* text, uint32_t length) {
  if (text == nullptr) return 0;
  size_t n = length != 0 ? length : std::strlen(text);
  if (n == 0 || n > kMaxStringLength) return 0;
  return Splice(length_, 0, text, static_cast<uint32_t>(n)) ? static_cast<uint32_t>(n) : 0;
}

uint32_t vqString::Append(const vqString& other, uint32_t count) {
  if (other.length_ == 0) return 0;
  if (count == 0 || count > other.length_) count = other.length_;
  return Splice(length_, 0, other.text_, count) ? count : 0;
}

uint32_t vqString::AppendChar(char c) { return Splice(length_, 0, &c, 1) ? 1 : 0; }

uint32_t vqString::Insert(uint32_t position, const char* text, uint32_t length) {
  if (text == nullptr || length == 0) return 0;
  return Splice(position, 0, text, length) ? length : 0;
}

uint32_t vqString::Insert(uint32_t position, const vqString& other, uint32_t count) {
  if (other.length_ == 0) return 0;
  if (count == 0 || count > other.length_) count = other.length_;
  return Splice(position, 0, other.text_, count) ? count : 0;
}

uint32_t vqString::Overwrite(uint32_t position, const vqString& other, uint32_t count) {
  if (other.length_ == 0) return 0;
  if (count == 0 || count > other.length_) count = other.length_;
  if (position > length_) position = length_;
  uint32_t covered = length_ - position < count ? length_ - position : count;
  return Splice(position, covered, other.text_, count) ? count : 0;
}

uint32_t vqString::Delete(uint32_t position, uint32_t count) {
  if (position >= length_ || count == 0) return 0;
  if (count > length_ - position) count = length_ - position;
  Splice(position, count, nullptr, 0);  // never grows, cannot fail
  return count;
}

uint32_t vqString::SetLength(uint32_t count, bool keep) {
  if (count == 0) count = 1;
  if (count > kMaxStringLength) return 0;
  if (text_ == nullptr || capacity_ < count) {
    // count + 1: the terminator needs its own byte.
    char* block = static_cast<char*>(std::calloc(static_cast<size_t>(count) + 1, 1));
    if (block == nullptr) return 0;
    if (keep && length_ > 0) std::memcpy(block, text_, length_ < count ? length_ : count);
    std::free(text_);
    text_ = block;
    capacity_ = count;
    length_ = count;
    return count;
  }
  length_ = count;
  if (keep) {
    text_[length_] = 0;
  } else {
    std::memset(text_, 0, static_cast<size_t>(capacity_) + 1);
  }
  return count;
}

vqString& vqClear(vqString& s) {
  s.Reset(false);
  return s;
}
