// vqProfile: entries, parsing and lookups. Writing is in profile_write.cpp.
#include "support/files/profile.h"

#include <cstring>
#include <new>

#include "support/files/profile_file.h"
#include "support/text/byte_buffer.h"

namespace {

// A list node that owns the text of one entry; its payload points to that text.
class ProfileEntryNode : public vqListNode {
 public:
  explicit ProfileEntryNode(const vqString& text) : text_(text) { SetPayload(&text_); }
  const vqString& Text() const { return text_; }

 private:
  vqString text_;
};

// Works only for nodes whose payload is a vqString, which ProfileEntryNode sets up.
const vqString& EntryText(const vqListNode* node) {
  return *static_cast<const vqString*>(node->Payload());
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

vqProfile::vqProfile() { separator_ = "="; }

vqProfile::~vqProfile() { Clear(); }

vqListNode* vqProfile::CreateNode(void* payload) {
  if (payload == nullptr) return nullptr;
  const vqString& text = *static_cast<const vqString*>(payload);
  ProfileEntryNode* node = new (std::nothrow) ProfileEntryNode(text);
  if (node == nullptr) return nullptr;
  if (node->Text().Length() != text.Length()) {  // the copy ran out of memory
    delete node;
    return nullptr;
  }
  return node;
}

vqListNode* vqProfile::AddEntry(const vqString& text) {
  // CreateNode reads the payload through a const reference and copies it, so casting const away
  // does not let the caller's text change.
  return Add(const_cast<vqString*>(&text));
}

void vqProfile::SetFileName(const char* fileName) { fileName_ = fileName; }

void vqProfile::SetSeparator(const char* separator) {
  if (separator != nullptr && separator[0] != '\0') separator_ = separator;
}

// The new name stays even when loading fails; entries of the previous file then remain if the new
// one could not be read.
int vqProfile::Open(const char* fileName) {
  SetFileName(fileName);
  return Load();
}

int vqProfile::Reload() {
  Clear();
  return Load();
}

int vqProfile::Load() {
  vqByteBuffer contents;
  if (!ReadSettingsFile(fileName_.c_str(), kProfileMaxFileBytes, &contents)) return 0;
  // Clearing waits for a successful read, so a failed one keeps the old entries. Reload gives that
  // up by clearing first.
  Clear();
  const char* text = reinterpret_cast<const char*>(contents.Data());
  uint32_t length = contents.Length();
  uint32_t start = 0;
  while (start < length) {
    const void* found = std::memchr(text + start, '\n', length - start);
    // For "a=1\r\nb=2" the first pass takes "a=1\r" (end 4) and leaves the CR to ParseBytes; the
    // second takes "b=2" (end 8, the length), and start becomes 9, which ends the loop.
    uint32_t end = found != nullptr
                       ? static_cast<uint32_t>(static_cast<const char*>(found) - text)
                       : length;
    if (ParseBytes(text + start, end - start) == 0) return 0;
    start = end + 1;
  }
  return 1;
}

int vqProfile::ParseLine(const char* line) {
  if (line == nullptr) return 1;
  return ParseBytes(line, static_cast<uint32_t>(std::strlen(line)));
}

// Loading, rewriting and Writable all take the key from here, so they agree on which line holds
// which setting.
bool vqProfile::LineKey(const char* line, uint32_t length, vqString* key,
                        uint32_t* separatorAt) const {
  // A line ends at its first CR, LF or zero byte, as a text line would.
  uint32_t cut = 0;
  while (cut < length && line[cut] != '\r' && line[cut] != '\n' && line[cut] != '\0') ++cut;
  // The separator is searched in a copy without the indentation but reported as an offset in the
  // whole line, so first is added back: "  a = 1" has first 2, at 2 and separatorAt 4.
  uint32_t first = 0;
  while (first < cut && (IsBlank(line[first]) || line[first] == '\v' || line[first] == '\f')) {
    ++first;
  }
  if (first == cut) return false;
  if (commentsEnabled_ && line[first] == commentChar_) return false;
  vqString rest;
  if (rest.Assign(line + first, cut - first) == 0) return false;
  int at = rest.Find(separator_);
  if (at < 0) return false;
  // A line that begins with the separator still counts as a setting, with an empty key.
  if (at == 0) {
    key->Reset();
  } else if (key->Assign(rest.c_str(), static_cast<uint32_t>(at)) == 0) {
    return false;
  }
  key->TrimRight();
  // Only one space goes: "a b c" becomes "ab c".
  int blank = key->Find(" ");
  if (blank >= 0) key->Delete(static_cast<uint32_t>(blank), 1);
  *separatorAt = first + static_cast<uint32_t>(at);
  return true;
}

int vqProfile::ParseBytes(const char* line, uint32_t length) {
  vqString key;
  uint32_t separatorAt = 0;
  if (!LineKey(line, length, &key, &separatorAt)) return 1;
  uint32_t cut = separatorAt + separator_.Length();
  uint32_t end = cut;
  while (end < length && line[end] != '\r' && line[end] != '\n' && line[end] != '\0') ++end;
  vqString value;
  if (end > cut && value.Assign(line + cut, end - cut) == 0) return 0;
  value.TrimRight();
  // Trailing white space is already gone, so a value of blanks alone is empty here. Just one
  // leading space is dropped: "a=  x" keeps " x".
  if (value.Length() > 0 && value.c_str()[0] == ' ') value.Delete(0, 1);
  // Only the first space can open a comment: "5 # n" has it at 1, before '#', and becomes "5",
  // while "a b # c" stays whole because 'b' follows its first space.
  int blank = value.Find(" ");
  if (commentsEnabled_ && blank >= 0 && value.c_str()[blank + 1] == commentChar_) {
    value.Delete(static_cast<uint32_t>(blank), value.Length());
  }
  if (AddEntry(key) == nullptr) return 0;
  if (AddEntry(value) == nullptr) {
    RemoveLast();  // keys and values stay paired
    return 0;
  }
  return 1;
}

// The start node is itself tested, so a search that continues after a hit must pass the key node
// behind that hit's value. A value node as start is never met, and the result is null. Requiring a
// next node means a returned key has a value, which GetText and GetNumber rely on.
vqListNode* vqProfile::Find(const char* text, vqListNode* start, bool exact) const {
  if (text == nullptr) return nullptr;
  bool started = start == nullptr;
  // Entries alternate key, value: only every other node is a key.
  for (vqListNode* node = First(); node != nullptr && node->Next() != nullptr;
       node = node->Next()->Next()) {
    if (node == start) started = true;
    if (!started) continue;
    const vqString& entry = EntryText(node);
    // An empty text matches every key in a containing search, but only an empty key in an exact
    // one.
    if (exact ? entry == text : (text[0] == '\0' || entry.Find(text) >= 0)) return node;
  }
  return nullptr;
}

vqListNode* vqProfile::FindExact(const char* text, vqListNode* start) const {
  return Find(text, start, true);
}

vqListNode* vqProfile::FindContaining(const char* text, vqListNode* start) const {
  return Find(text, start, false);
}

const char* vqProfile::GetText(const char* key, bool exact) const {
  vqListNode* node = Find(key, nullptr, exact);
  return node != nullptr ? EntryText(node->Next()).c_str() : nullptr;
}

const char* vqProfile::GetText(const vqString& key, bool exact) const {
  return GetText(key.c_str(), exact);
}

int vqProfile::GetNumber(const char* key, bool exact) const {
  vqListNode* node = Find(key, nullptr, exact);
  // A stored 0 and a missing key look the same here; GetText tells them apart by returning null.
  return node != nullptr ? EntryText(node->Next()).ToInt() : 0;
}

int vqProfile::GetNumber(const vqString& key, bool exact) const {
  return GetNumber(key.c_str(), exact);
}
