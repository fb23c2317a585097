// Loads a fuzzed configuration file and rewrites one key in it. Input: one selector byte (which
// key and value are written, and whether comments are recognised), then the file's bytes.
// Checked: the rewrite changes the key's values (or adds the key) and no other setting, and every
// line it does not rewrite keeps its bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_file.h"
#include "support/files/profile.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs Entries(const vqProfile& profile) {
  Pairs pairs;
  for (vqListNode* node = profile.First(); node != nullptr; node = node->Next()->Next()) {
    FuzzCheck(node->Next() != nullptr);
    const vqString& key = *static_cast<const vqString*>(node->Payload());
    const vqString& value = *static_cast<const vqString*>(node->Next()->Payload());
    pairs.emplace_back(std::string(key.c_str(), key.Length()),
                       std::string(value.c_str(), value.Length()));
  }
  return pairs;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The file's lines, each with its own line feed (the last one may lack it).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Whether `line` alone reads as a setting of `key`.
bool IsSettingOf(const std::string& line, const char* key, bool comments) {
  vqProfile one;
  one.EnableComments(comments);
  FuzzCheck(one.ParseLine(line.c_str()) == 1);
  return one.First() != nullptr &&
         *static_cast<const vqString*>(one.First()->Payload()) == key;
}

// The line end the file uses: that of its first line, a line feed when it has none yet.
std::string FileLineEnd(const std::string& text) {
  const size_t newline = text.find('\n');
  return newline != std::string::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

// Rewritten: the same lines, except settings of `key`, which hold what stood before the key's end,
// "=", the value, then the file's line end for a plain line end or else the line's own tail from
// its first CR or zero byte. Appended: the old bytes, the file's line end when the last line
// lacked one, then the new line with it.
void CheckBytes(const std::string& old, const std::string& now, const char* key,
                const std::string& value, bool comments, bool had) {
  const std::string added = std::string(key) + "=" + value;
  const std::string lineEnd = FileLineEnd(old);
  if (!had) {
    std::string expected = old;
    if (!expected.empty() && expected.back() != '\n') expected += lineEnd;
    FuzzCheck(now == expected + added + lineEnd);
    return;
  }
  std::vector<std::string> before = Lines(old);
  std::vector<std::string> after = Lines(now);
  FuzzCheck(before.size() == after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (!IsSettingOf(before[i], key, comments)) {
      FuzzCheck(before[i] == after[i]);
      continue;
    }
    std::string tail = before[i].substr(std::min(before[i].find_first_of(std::string("\r\n\0", 3)),
                                                 before[i].size()));
    if (tail.empty() || tail == "\n" || tail == "\r" || tail == "\r\n") tail = lineEnd;
    const std::string end = "=" + value + tail;
    FuzzCheck(after[i].size() >= end.size() + std::strlen(key) &&
          after[i].compare(after[i].size() - end.size(), end.size(), end) == 0);
    const std::string kept = after[i].substr(0, after[i].size() - end.size());
    FuzzCheck(before[i].compare(0, kept.size(), kept) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 64 * 1024) return 0;
  static const char* const kKeys[] = {"Width", "A", "time_out_secs", "x#y", "Key"};
  const char* key = kKeys[(data[0] & 0x7F) % (sizeof kKeys / sizeof kKeys[0])];
  const bool comments = (data[0] & 0x80) == 0;
  static const FuzzScratchFile scratch("quorin.ini");
  const std::string& path = scratch.Path();
  scratch.Write(data + 1, size - 1);

  // Values with blanks and comment characters in the places the reader looks at.
  static const char* const kValues[] = {"new value", "a # b", "a b # c", "x #",
                                        "#x y",      "v\t#t", " lead",   "trail\t"};
  const std::string value = kValues[((data[0] >> 4) & 7) % (sizeof kValues / sizeof kValues[0])];
  // The reader cuts a value at its first blank when the comment character follows it, removes one
  // leading blank and trims white space at the end: such values would not read back.
  const size_t blank = value.find(' ');
  const bool cut = (comments && blank != std::string::npos && value[blank + 1] == '#') ||
                   value.front() == ' ' || value.back() == ' ' || value.back() == '\t';

  vqProfile before;
  before.EnableComments(comments);
  FuzzCheck(before.Open(path.c_str()) == 1);
  Pairs expected = Entries(before);
  bool had = false;
  for (auto& pair : expected) {
    if (pair.first == key) {
      pair.second = value;
      had = true;
    }
  }
  if (!had) expected.emplace_back(key, value);
  before.GetText(key, false);
  before.GetNumber(key);
  const std::string old(reinterpret_cast<const char*>(data + 1), size - 1);
  const int written = before.SetText(key, value.c_str());
  if (cut) {
    // Refused: a value that would not read back is not written at all.
    FuzzCheck(written == 0 && ReadAll(path) == old);
    return 0;
  }
  FuzzCheck(written != 0);
  CheckBytes(old, ReadAll(path), key, value, comments, had);

  vqProfile after;
  after.EnableComments(comments);
  FuzzCheck(after.Open(path.c_str()) == 1);
  FuzzCheck(Entries(after) == expected);
  return 0;
}
