// vqString: the one text class of the system. It holds bytes (UTF-8 where text comes from the
// windows), owns one heap block that grows as the text does, and carries a small number-format
// state so numbers can be streamed in with <<.
//
// Invariants:
//   1. text_ is null (capacity_ == length_ == 0) or points to a block of capacity_ + 1 bytes.
//   2. length_ <= capacity_ <= kMaxStringLength, and text_[length_] == 0 whenever text_ != null.
//   3. A null block behaves as the empty text; c_str() never returns null.
//   4. The block only grows and is released only by Free(), the destructor and growth: a first
//      block is exactly the size needed, a larger one at least half again the old size, so
//      appending in a loop costs amortised constant time, and a string cleared and refilled in a
//      loop stops allocating.
//   5. Every operation that takes text accepts text that lies inside this string's own block
//      (s.Append(s), s.Insert(0, s), s.Assign(s.TextAt(2)), ReplaceAll with a piece of s).
//   6. A string marked secret (MarkSecret) wipes every block it lets go, and the bytes a shorter
//      text leaves behind in its block, before they can be reused (WipeSecret).
//
// Failure: nothing throws. A null text, a result longer than kMaxStringLength or a failed
// allocation makes the operation return 0 (Find: -1) and leaves the string as it was.
//
// Thread safety: none; one string is used by one thread at a time, strings shared between threads
// are guarded by their owners' locks. Every member may be called from any thread under that rule.
#ifndef QUORIN_SUPPORT_TEXT_VQ_STRING_H
#define QUORIN_SUPPORT_TEXT_VQ_STRING_H

#include <cstdint>

class wxString;

// Largest text a vqString holds, so that every position fits in the int that Find returns.
inline constexpr uint32_t kMaxStringLength = 0x7FFFFFFE;

// How numbers are streamed into a string with <<.
enum vqFormatMode : uint8_t {
  kFormatDecimal = 0,    // "%d" / "%u"
  kFormatHex = 1,        // upper-case hexadecimal
  kFormatOctal = 2,      // octal
  kFormatByteCount = 3,  // short count with a unit letter: AppendByteCount
  kFormatGrouped = 4,    // decimal with "," between groups of three: AppendGrouped
};

// Text of a format mode ("decimal", "hex", ...); "unknown" outside the enum.
const char* FormatModeText(vqFormatMode mode);

// Abstract base: the format state and the block. The only concrete class is vqString; no 16-bit
// variant exists, so IsWide() is always false in practice.
class vqStringBase {
 public:
  virtual ~vqStringBase() = default;
  virtual bool IsWide() const = 0;

  vqFormatMode FormatMode() const { return static_cast<vqFormatMode>(formatMode_); }
  uint8_t FormatFlag() const { return formatFlag_; }
  int8_t Width() const { return width_; }
  char Fill() const { return static_cast<char>(fill_); }
  void SetFormatMode(vqFormatMode mode) { formatMode_ = mode; }
  void SetFormatFlag(uint8_t flag) { formatFlag_ = flag; }
  // Minimum width of a streamed number or character; 0 = none.
  void SetWidth(int8_t width) { width_ = width; }
  void SetFill(char fill) { fill_ = static_cast<uint8_t>(fill); }

 protected:
  vqStringBase() { Init(); }
  // Mode decimal, flag 1, width 0, fill ' '.
  void InitFormat();
  // Mode, flag, width and fill of `other`.
  void CopyFormat(const vqStringBase& other) {
    formatMode_ = other.formatMode_;
    formatFlag_ = other.formatFlag_;
    width_ = other.width_;
    fill_ = other.fill_;
  }
  // Empty: null block, capacity and length 0, format defaults.
  void Init();

  uint8_t formatMode_ = kFormatDecimal;
  uint8_t formatFlag_ = 1;
  int8_t width_ = 0;
  uint8_t fill_ = ' ';
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;
  char* text_ = nullptr;
  bool secret_ = false;  // invariant 6; kept through Init()
};

class vqString final : public vqStringBase {
 public:
  // --- Lifetime and assignment ----------------------------------------------------------------
  vqString() = default;
  // A copy of the zero-terminated text (empty for null or when memory runs out).
  explicit vqString(const char* text);
  // Deep copy of the text and of the format fields; empty when memory runs out.
  vqString(const vqString& other);
  // Takes the block and the format; other is left empty with default format.
  vqString(vqString&& other) noexcept;
  ~vqString() override;

  bool IsWide() const override { return false; }

  // Frees the block; capacity and length 0. The format is kept.
  void Free();
  // Length 0 and format defaults; the block is kept. With wipe the whole block is zero-filled and
  // the string is marked secret from then on.
  void Reset(bool wipe = false);
  // Marks the string as holding a secret (a pass phrase, a key): from now on every block it lets
  // go (growth, Free, assignment from a moved string, the destructor) and every byte a shorter
  // text leaves in its block is wiped first. Copies and moves of a marked string are marked too.
  // The mark stays for the object's life.
  void MarkSecret() { secret_ = true; }
  bool IsSecret() const { return secret_; }
  // Replaces the content with text[0..length) (length 0 = up to the terminator); the format is
  // kept. 1 on success; 0 for a null text or when memory runs out (string unchanged).
  [[nodiscard]] int Assign(const char* text, uint32_t length = 0);
  // Format defaults, then Assign(text). A null text empties the string, and so does memory
  // running out (an operator cannot report it: use Assign where that matters).
  vqString& operator=(const char* text);
  // Nothing on self-assignment; else copies mode, flag, width, fill and the text (the text is
  // left empty when memory runs out).
  vqString& operator=(const vqString& other);
  // Takes other's block and format; other is left empty with default format.
  vqString& operator=(vqString&& other) noexcept;
  // Format defaults, then the UTF-8 bytes of the text (empty when memory runs out). Defined in
  // string_wx.cpp (link quorin_text_wx). REQUIRES: a thread that may use wxString (any thread
  // for a local copy).
  vqString& operator=(const wxString& text);

  // --- Reading --------------------------------------------------------------------------------
  // The text, or a static empty text while there is no block; never null.
  const char* c_str() const;
  // Pointer into the text at min(position, Length()); the static empty text without a block.
  const char* TextAt(uint32_t position) const;
  uint32_t Length() const { return length_; }
  uint32_t Capacity() const { return capacity_; }
  bool IsEmpty() const { return length_ == 0; }
  // Leading ASCII white space and a sign accepted; values beyond int clamp to INT_MIN/INT_MAX;
  // 0 when empty or without digits.
  int ToInt() const;
  // TextToLong / TextToInt64 of the text (wrapping, ' ' blanks skipped); 0 when empty.
  int32_t ToLong() const;
  int64_t ToInt64() const;
  // Store ToLong() / ToInt64() in value.
  const vqString& operator>>(int32_t& value) const;
  const vqString& operator>>(int64_t& value) const;

  // --- Editing: each returns the bytes written or removed, 0 when nothing was done -----------
  // Appends text[0..length) (0 = up to the terminator); 0 for a null text.
  [[nodiscard]] uint32_t Append(const char* text, uint32_t length = 0);
  // Appends the first count characters of other (0 = all; larger counts are clamped).
  [[nodiscard]] uint32_t Append(const vqString& other, uint32_t count = 0);
  // Appends one byte as it is (a zero byte too).
  [[nodiscard]] uint32_t AppendChar(char c);
  // Inserts text[0..length) at position (past the end = append); a length of 0 inserts nothing.
  [[nodiscard]] uint32_t Insert(uint32_t position, const char* text, uint32_t length);
  // Inserts the first count characters of other (0 = all; clamped) at position.
  [[nodiscard]] uint32_t Insert(uint32_t position, const vqString& other, uint32_t count = 0);
  // Writes the first count characters of other (0 = all; clamped) over this string from position
  // (past the end = the end), lengthening it where they run past its end.
  [[nodiscard]] uint32_t Overwrite(uint32_t position, const vqString& other, uint32_t count = 0);
  // Removes count characters from position (cut at the end); 0 when position >= Length() or
  // count is 0. Never shrinks the block.
  uint32_t Delete(uint32_t position, uint32_t count);
  // Sets the length to count (0 counts as 1). A block too small is replaced by a zero-filled one
  // of exactly count characters, keeping the first min(old length, count) when keep is set. A block
  // large enough is kept: with keep only the terminator is written after count characters, without
  // keep the whole block is zero-filled. Callers write the characters beyond the old length.
  // Returns the new length; 0 when memory runs out or count > kMaxStringLength (unchanged).
  [[nodiscard]] uint32_t SetLength(uint32_t count, bool keep);

  // --- Searching and cutting (positions in bytes; -1 = not found) -----------------------------
  // First occurrence of the zero-terminated text at or after start. -1 for a null or empty
  // pattern, start >= Length() or an empty string.
  int Find(const char* text, uint32_t start = 0) const;
  // The same with an explicit pattern length (0 = up to the terminator).
  int Find(const char* text, uint32_t length, uint32_t start) const;
  int Find(const vqString& other, uint32_t start = 0) const;
  // Searches for the first count characters of other (0 = all; clamped).
  int Find(const vqString& other, uint32_t count, uint32_t start) const;
  // As Find, both sides ASCII lower-cased.
  int FindNoCase(const char* text, uint32_t length = 0, uint32_t start = 0) const;
  // Replaces every occurrence of find from start by replacement (null = empty); the search goes on
  // after each inserted replacement. Returns the count replaced (0 for an empty find text; when
  // memory runs out it stops and returns the count done so far).
  uint32_t ReplaceAll(const char* find, const char* replacement, uint32_t start = 0);
  // Deletes every occurrence of text (or of the character c) from start; returns the count.
  uint32_t RemoveAll(const char* text, uint32_t start = 0);
  uint32_t RemoveAll(char c, uint32_t start = 0);
  // Remove leading / trailing ASCII white space; return the count removed.
  uint32_t TrimLeft();
  uint32_t TrimRight();
  // Remove a leading / trailing run of c; return the count removed.
  uint32_t TrimLeading(char c);
  uint32_t TrimTrailing(char c);
  // Cuts the string at the first occurrence of text: 1 when found, else 0 and unchanged.
  int TruncateAt(const char* text);
  // Deletes everything up to and including the first occurrence: 1 when found, else 0.
  int RemoveThrough(const char* text);
  // Cut at the last occurrence when it starts after position 0 (else unchanged); always 1.
  int TruncateAtLast(const char* text);
  int TruncateAtLast(const vqString& other);
  // Deletes everything up to and including the last occurrence of other when it starts after
  // position 0 (else unchanged); always 1.
  int RemoveThroughLast(const vqString& other);

  // --- Comparing (case-sensitive unless said; byte order as CompareBytes; -1, 0, 1) -----------
  // An empty string equals an empty or null text and orders before every non-empty text.
  int Compare(const char* text, int caseSensitive = 1) const;
  int Compare(const vqString& other, int caseSensitive = 1) const;

  // --- Streaming in: each appends and returns the string --------------------------------------
  // A stream cannot report a failure: when memory runs out the piece is not appended at all.
  // Use Append, AppendChar and the Append* numbers where a lost piece matters.
  // Text is appended as it is (no width).
  vqString& operator<<(const char* text);
  vqString& operator<<(const vqString& text);
  // With a width above 1: width - 1 fill characters, then the character.
  vqString& operator<<(char c);
  // Numbers in the format mode. Modes 0-2 pad on the left with the fill character to the width
  // (a '-' stays in front of '0' fill); mode 3 pads as AppendByteCount; mode 4 never pads.
  // 32-bit values in modes 1-4 are taken as unsigned 32-bit.
  vqString& operator<<(int value);
  vqString& operator<<(unsigned value);
  vqString& operator<<(long value);
  vqString& operator<<(unsigned long value);
  vqString& operator<<(long long value);
  vqString& operator<<(unsigned long long value);
  // Applies a manipulator such as vqClear.
  vqString& operator<<(vqString& (*manipulator)(vqString&)) { return manipulator(*this); }

  // Decimal digits with "," before every group of three counted from the right (1,234,567).
  // Return the bytes appended (0 when memory runs out).
  [[nodiscard]] uint32_t AppendGrouped(uint32_t value);
  [[nodiscard]] uint32_t AppendGrouped(uint64_t value);
  // Short decimal count: up to 1000 plain digits; then K (10^3), M (10^6), G (10^9) and, for the
  // 64-bit form, T (10^12) with at most two (K, M; rounded) or three (G, T; truncated) decimals,
  // trailing zeros and a bare point removed (1500 -> 1.5K, 10000 -> 10K). Padded with the fill
  // character to the width. Return the bytes appended (0 when memory runs out).
  [[nodiscard]] uint32_t AppendByteCount(uint32_t value);
  [[nodiscard]] uint32_t AppendByteCount(uint64_t value);

 private:
  // Takes other's block and format, leaving other empty with default format (the moves).
  void TakeFrom(vqString& other);
  // Replaces [position, position + removeCount) with source[0..sourceLength): the one growth
  // step every edit goes through. source may lie in this string's block. Returns false (string
  // unchanged) when the result is too long or memory runs out.
  [[nodiscard]] bool Splice(uint32_t position, uint32_t removeCount, const char* source, uint32_t sourceLength);
  // True when p points into this string's block.
  bool Aliases(const char* p) const;
  // Capacity of the block an edit that needs `needed` characters grows to (invariant 4).
  uint32_t GrownCapacity(uint32_t needed) const;
  // Frees the block (wiped first when the string is secret); the members are left to the caller.
  void ReleaseBlock();
  // Shortens the text to `length` (REQUIRES length <= length_ and a block), terminated; a secret
  // string's left-behind bytes are wiped.
  void CutTo(uint32_t length);
  // Appends a number's digits padded on the left to the width (modes 0-2).
  vqString& AppendPadded(const char* digits);
  vqString& AppendSigned(int64_t value, bool is64);
  vqString& AppendUnsigned(uint64_t value, bool is64);
};

// Manipulator: `s << vqClear` performs s.Reset(false) (length 0, format defaults, block kept).
vqString& vqClear(vqString& s);

// A string of bytes[0..length) as they are (Assign takes a length of 0 as "to the terminator");
// empty for length 0 and when memory runs out. For texts whose loss only shortens what is shown:
// where an empty result would be taken for a real value, call Assign and check it.
vqString StringOfBytes(const void* bytes, uint32_t length);

// Case-insensitive (ASCII) compare; 0 = equal.
int CompareNoCase(const vqString& a, const char* b);
// Case-sensitive compares, -1, 0, 1.
int Compare(const vqString& a, const vqString& b);
int Compare(const vqString& a, const char* b);
bool operator==(const vqString& a, const vqString& b);
bool operator==(const vqString& a, const char* b);
bool operator!=(const vqString& a, const vqString& b);
bool operator!=(const vqString& a, const char* b);

#endif  // QUORIN_SUPPORT_TEXT_VQ_STRING_H
