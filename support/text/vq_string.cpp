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
  // A constructor cannot report: the string stays empty when memory runs out.
  if (text != nullptr) (void)Assign(text);
}

void vqString::TakeFrom(vqString& other) {
  CopyFormat(other);
  text_ = other.text_;
  capacity_ = other.capacity_;
  length_ = other.length_;
  if (other.secret_) secret_ = true;
  other.Init();
}

vqString::vqString(const vqString& other) : vqStringBase() {
  CopyFormat(other);
  secret_ = other.secret_;
  if (other.length_ > 0) (void)Assign(other.text_, other.length_);  // empty when memory runs out
}

vqString::vqString(vqString&& other) noexcept : vqStringBase() {
  TakeFrom(other);
}

vqString::~vqString() { ReleaseBlock(); }

void vqString::ReleaseBlock() {
  // A store the optimiser may not drop: the block goes back to the heap without the secret.
  if (secret_ && text_ != nullptr) WipeSecret(text_, static_cast<size_t>(capacity_) + 1);
  std::free(text_);
}

void vqString::CutTo(uint32_t length) {
  if (secret_ && length < length_) WipeSecret(text_ + length, length_ - length);
  length_ = length;
  text_[length_] = 0;
}

uint32_t vqString::GrownCapacity(uint32_t needed) const {
  if (text_ == nullptr) return needed;
  const uint64_t grown = static_cast<uint64_t>(capacity_) + capacity_ / 2;
  if (grown <= needed) return needed;
  return grown > kMaxStringLength ? kMaxStringLength : static_cast<uint32_t>(grown);
}

void vqString::Free() {
  ReleaseBlock();
  text_ = nullptr;
  capacity_ = 0;
  length_ = 0;
}

void vqString::Reset(bool wipe) {
  InitFormat();
  if (wipe) secret_ = true;  // asked for a secret: so are the blocks it may grow to later
  if (text_ == nullptr) {
    length_ = 0;
    return;
  }
  if (wipe) {
    WipeSecret(text_, static_cast<size_t>(capacity_) + 1);
    length_ = 0;
  } else {
    CutTo(0);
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
    // lies in this string's own block. The operator cannot report: when memory runs out the
    // string is emptied rather than left holding its old text.
    if (Assign(text) == 0) Reset(false);
  }
  return *this;
}

vqString& vqString::operator=(const vqString& other) {
  if (this == &other) return *this;
  if (other.secret_) secret_ = true;
  Reset(false);
  CopyFormat(other);
  if (other.length_ > 0) (void)Assign(other.text_, other.length_);  // empty when memory runs out
  return *this;
}

vqString& vqString::operator=(vqString&& other) noexcept {
  if (this == &other) return *this;
  ReleaseBlock();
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
    if (copy != nullptr && secret_) WipeSecret(copy, sourceLength);
    std::free(copy);
    if (newLength < length_) {
      CutTo(newLength);
    } else {
      length_ = newLength;
      text_[length_] = 0;
    }
    return true;
  }

  // Grow. The source is read before the old block is let go, so it may lie inside it.
  const uint32_t capacity = GrownCapacity(newLength);
  char* block = static_cast<char*>(std::calloc(static_cast<size_t>(capacity) + 1, 1));
  if (block == nullptr) return false;
  if (position > 0) std::memcpy(block, text_, position);
  if (sourceLength > 0) std::memcpy(block + position, source, sourceLength);
  if (tailLength > 0) std::memcpy(block + position + sourceLength, text_ + tailFrom, tailLength);
  ReleaseBlock();
  text_ = block;
  capacity_ = capacity;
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
  (void)Splice(position, count, nullptr, 0);  // never grows, cannot fail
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
    ReleaseBlock();
    text_ = block;
    capacity_ = count;
    length_ = count;
    return count;
  }
  if (keep) {
    if (count < length_) {
      CutTo(count);
    } else {
      length_ = count;
      text_[length_] = 0;
    }
  } else {
    length_ = count;
    std::memset(text_, 0, static_cast<size_t>(capacity_) + 1);
  }
  return count;
}

vqString StringOfBytes(const void* bytes, uint32_t length) {
  vqString text;
  if (bytes != nullptr && length > 0) (void)text.Assign(static_cast<const char*>(bytes), length);
  return text;
}

vqString& vqClear(vqString& s) {
  s.Reset(false);
  return s;
}
