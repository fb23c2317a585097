// vqFixedString: a 256-byte name field stored as it is inside database records: at most 255
// characters followed by zero bytes up to its end, and nothing else.
//
// Invariant: bytes past the text are all zero, and byte 255 is always zero, so c_str() is always
// terminated inside the field. Thread safety: none; one field belongs to one thread at a time.
#pragma once

#include <cstdint>

inline constexpr unsigned kFixedStringSize = 256;
inline constexpr unsigned kFixedStringMaxLength = kFixedStringSize - 1;

class vqFixedString {
 public:
  // An empty, zero-filled field.
  vqFixedString();

  // Copies text[0..length) (length 0 = up to the terminator; a terminator inside the length ends
  // the text there), at most 255 characters, and zero-fills the rest of the field. Returns true
  // when the whole text fitted (fewer than 256 characters); false when it was cut to 255. A null
  // text empties the field and returns true. `text` may point into this field.
  [[nodiscard]] bool Assign(const char* text, unsigned length);
  // The same for the whole zero-terminated text.
  [[nodiscard]] bool Assign(const char* text) { return Assign(text, 0); }

  // The text; always terminated within the field.
  const char* c_str() const { return text_; }

 private:
  char text_[kFixedStringSize];
};

static_assert(sizeof(vqFixedString) == kFixedStringSize, "stored as a raw 256-byte field");
