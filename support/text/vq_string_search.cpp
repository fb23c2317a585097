// vqString searches, replacements, trims, cuts and compares.
#include <cstring>

#include "support/text/text_helpers.h"
#include "support/text/vq_string.h"

int vqString::Find(const char* text, uint32_t start) const { return Find(text, 0, start); }

// A length of 0 means the text is NUL-terminated and is measured here, so a caller cannot ask for
// an empty pattern by passing 0. A null text, or a string that has no block yet, gives -1 before
// anything is measured.
int vqString::Find(const char* text, uint32_t length, uint32_t start) const {
  if (text == nullptr || text_ == nullptr) return -1;
  size_t n = length != 0 ? length : std::strlen(text);
  return FindBytes(text_, length_, text, n, start);
}

int vqString::Find(const vqString& other, uint32_t start) const { return Find(other, 0, start); }

// A count of 0, or one beyond the other string's length, means the whole of it: count 9 against a
// 3-byte string searches for all 3 bytes. An empty other string is never found.
int vqString::Find(const vqString& other, uint32_t count, uint32_t start) const {
  if (other.length_ == 0 || text_ == nullptr) return -1;
  if (count == 0 || count > other.length_) count = other.length_;
  return FindBytes(text_, length_, other.text_, count, start);
}

int vqString::FindNoCase(const char* text, uint32_t length, uint32_t start) const {
  if (text == nullptr || text_ == nullptr) return -1;
  size_t n = length != 0 ? length : std::strlen(text);
  return FindBytesNoCase(text_, length_, text, n, start);
}

// Replaces from left to right and returns how many replacements were made. Replacing "a" with "aa"
// in "aba" finds 0, giving "aaba", resumes at 2, finds 3, and ends with "aabaa" and a count of 2.
uint32_t vqString::ReplaceAll(const char* find, const char* replacement, uint32_t start) {
  if (find == nullptr || *find == 0) return 0;
  // Either argument may be a piece of this string, which the first replacement changes; work on
  // copies of those.
  vqString findCopy;
  vqString replacementCopy;
  if (Aliases(find)) {
    if (!findCopy.Assign(find)) return 0;
    find = findCopy.c_str();
  }
  if (replacement == nullptr) replacement = "";
  if (Aliases(replacement)) {
    // An empty piece skips Assign, because a zero result from Assign is taken here as failure. The
    // untouched copy's own c_str() then stands in for it.
    if (*replacement != 0 && !replacementCopy.Assign(replacement)) return 0;
    replacement = replacementCopy.c_str();
  }
  uint32_t findLength = static_cast<uint32_t>(std::strlen(find));
  uint32_t replacementLength = static_cast<uint32_t>(std::strlen(replacement));
  uint32_t count = 0;
  int found = Find(find, findLength, start);
  while (found >= 0) {
    uint32_t at = static_cast<uint32_t>(found);
    // A failed Splice ends the loop, but the replacements already made stay, so the count can be
    // lower than the number of matches.
    if (!Splice(at, findLength, replacement, replacementLength)) break;
    ++count;
    // Continue after the replacement, so a replacement containing the find text is not
    // searched again.
    found = Find(find, findLength, at + replacementLength);
  }
  return count;
}

uint32_t vqString::RemoveAll(const char* text, uint32_t start) {
  if (text == nullptr || *text == 0) return 0;
  vqString copy;
  if (Aliases(text)) {
    // The mark goes on before the bytes are copied, so a copy taken from a secret string carries
    // it from the start.
    if (secret_) copy.MarkSecret();
    if (!copy.Assign(text)) return 0;
    text = copy.c_str();
  }
  uint32_t n = static_cast<uint32_t>(std::strlen(text));
  uint32_t count = 0;
  int found = Find(text, n, start);
  while (found >= 0) {
    Delete(static_cast<uint32_t>(found), n);
    ++count;
    // The search resumes where the piece was removed, so a match formed across the join that
    // begins earlier is left in place. Removing "ab" from "aabb" deletes at 1, leaves "ab",
    // searches on from 1 and returns 1.
    found = Find(text, n, static_cast<uint32_t>(found));
  }
  return count;
}

// A zero character makes an empty text, for which the other overload returns 0 and changes
// nothing.
uint32_t vqString::RemoveAll(char c, uint32_t start) {
  char text[2] = {c, 0};
  return RemoveAll(text, start);
}

uint32_t vqString::TrimLeft() {
  uint32_t n = 0;
  while (n < length_ && IsAsciiSpace(static_cast<unsigned char>(text_[n]))) ++n;
  return Delete(0, n);
}

// Counts the spaces from the end first, then removes them in one Delete. For "ab" followed by two
// spaces, n is 2 and the call is Delete(2, 2). The n < length_ test stops an all-space string from
// being read before its first byte.
uint32_t vqString::TrimRight() {
  uint32_t n = 0;
  while (n < length_ && IsAsciiSpace(static_cast<unsigned char>(text_[length_ - 1 - n]))) ++n;
  return Delete(length_ - n, n);
}

uint32_t vqString::TrimLeading(char c) {
  uint32_t n = 0;
  while (n < length_ && text_[n] == c) ++n;
  return Delete(0, n);
}

uint32_t vqString::TrimTrailing(char c) {
  uint32_t n = 0;
  while (n < length_ && text_[length_ - 1 - n] == c) ++n;
  return Delete(length_ - n, n);
}

// Cuts at the first match, dropping the match too: "a=b=c" cut at "=" leaves "a". Returns 0, with
// the string unchanged, when the text is null or does not occur.
int vqString::TruncateAt(const char* text) {
  int found = Find(text, 0u);
  if (found < 0) return 0;
  CutTo(static_cast<uint32_t>(found));
  return 1;
}

int vqString::RemoveThrough(const char* text) {
  int found = Find(text, 0u);
  if (found < 0) return 0;
  // A null text has already returned above, since Find gives -1 for it, so strlen is not reached
  // with null. The length is measured before Delete runs, which matters when the text points into
  // this string.
  Delete(0, static_cast<uint32_t>(found) + static_cast<uint32_t>(std::strlen(text)));
  return 1;
}

namespace {

// Last occurrence of pattern[0..n) in text[0..length), overlapping hits included; -1 for none.
int FindLast(const char* text, uint32_t length, const char* pattern, size_t n) {
  int last = -1;
  int found = FindBytes(text, length, pattern, n, 0);
  while (found >= 0) {
    last = found;
    // Stepping by one byte rather than by n is what catches overlapping hits: "aa" in "aaa" is
    // found at 0, then at 1, and 1 is returned.
    found = FindBytes(text, length, pattern, n, static_cast<size_t>(found) + 1);
  }
  return last;
}

}  // namespace

// Cuts at the last match, so "a=b=c" with "=" is found at 3 and becomes "a=b". The result is 1
// even when the text is not found, so it does not tell the caller whether anything was cut.
int vqString::TruncateAtLast(const char* text) {
  if (text == nullptr || text_ == nullptr) return 1;
  int last = FindLast(text_, length_, text, std::strlen(text));
  if (last > 0) CutTo(static_cast<uint32_t>(last));
  return 1;
}

int vqString::TruncateAtLast(const vqString& other) {
  if (other.length_ == 0 || text_ == nullptr) return 1;
  int last = FindLast(text_, length_, other.text_, other.length_);
  if (last > 0) CutTo(static_cast<uint32_t>(last));
  return 1;
}

int vqString::RemoveThroughLast(const vqString& other) {
  if (other.length_ == 0 || text_ == nullptr) return 1;
  int last = FindLast(text_, length_, other.text_, other.length_);
  // The end of the match is its offset plus the other string's length: for "/" in "a/b/c" the last
  // hit is 3, Delete(0, 4) runs and "c" remains.
  if (last > 0) Delete(0, static_cast<uint32_t>(last) + other.length_);
  return 1;
}

int vqString::Compare(const char* text, int caseSensitive) const {
  // A null text is compared as zero bytes, which the comparison operators taking a const char*
  // below rely on.
  size_t n = text != nullptr ? std::strlen(text) : 0;
  return caseSensitive ? CompareBytes(text_, length_, text, n)
                       : CompareBytesNoCase(text_, length_, text, n);
}

int vqString::Compare(const vqString& other, int caseSensitive) const {
  return caseSensitive ? CompareBytes(text_, length_, other.text_, other.length_)
                       : CompareBytesNoCase(text_, length_, other.text_, other.length_);
}

int CompareNoCase(const vqString& a, const char* b) { return a.Compare(b, 0); }
int Compare(const vqString& a, const vqString& b) { return a.Compare(b, 1); }
int Compare(const vqString& a, const char* b) { return a.Compare(b, 1); }
bool operator==(const vqString& a, const vqString& b) { return a.Compare(b, 1) == 0; }
bool operator==(const vqString& a, const char* b) { return a.Compare(b, 1) == 0; }
bool operator!=(const vqString& a, const vqString& b) { return a.Compare(b, 1) != 0; }
bool operator!=(const vqString& a, const char* b) { return a.Compare(b, 1) != 0; }
