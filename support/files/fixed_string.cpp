#include "support/files/fixed_string.h"

#include <cstring>

vqFixedString::vqFixedString() { std::memset(text_, 0, sizeof text_); }

bool vqFixedString::Assign(const char* text, unsigned length) {
  if (text == nullptr) {
    std::memset(text_, 0, sizeof text_);
    return true;
  }
  // Look at no more than one byte past what the field can hold: a longer text is cut either way.
  const size_t limit = (length == 0 || length > kFixedStringSize) ? kFixedStringSize : length;
  const size_t available = strnlen(text, limit);
  const bool fits = available < kFixedStringSize;
  const size_t copy = available < kFixedStringMaxLength ? available : kFixedStringMaxLength;
  std::memmove(text_, text, copy);  // the text may lie inside this field
  std::memset(text_ + copy, 0, sizeof text_ - copy);
  return fits;
}
