/*
 * Cuts a name to the byte limit on a character boundary and, independently, checks whether the
 * configuration file could store it. The cut changes its argument, while the check only reads.
 */
#include "app/screen_name.h"

#include <cstdint>

#include "app/app_globals.h"

void CutScreenName(vqString& name) {
  if (name.Length() <= static_cast<uint32_t>(kMaxScreenNameLength)) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.c_str());
  auto isContinuation = [bytes](uint32_t at) { return (bytes[at] & 0xC0) == 0x80; };
  // cut is the first byte removed. If the limit falls on the third byte of a three-byte character,
  // two steps back reach its lead byte, so the whole character goes.
  uint32_t cut = kMaxScreenNameLength;
  // A UTF-8 character has at most three continuation bytes.
  for (int step = 0; step < 3 && isContinuation(cut); ++step) --cut;
  if (isContinuation(cut)) cut = kMaxScreenNameLength;
  name.Delete(cut, name.Length() - cut);
}

namespace {

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

}  // namespace

const char* ScreenNameProblem(const vqString& name) {
  const char* bytes = name.c_str();
  const uint32_t length = name.Length();
  for (uint32_t i = 0; i < length; ++i) {
    if (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == '\0') {
      return "A screen name cannot hold a line break\n";
    }
  }
  // The reader takes one space off a value's start and every blank off its end.
  if (length > 0 && (bytes[0] == ' ' || IsTrailingBlank(bytes[length - 1]))) {
    return "A screen name cannot begin or end with a blank\n";
  }
  // Only the first space counts: "a #b" is refused (space 1, '#' at 2), while "a b #c" passes.
  const int space = name.Find(" ");
  if (space >= 0 && static_cast<uint32_t>(space) + 1 < length && bytes[space + 1] == '#') {
    return "A screen name cannot have # right after its first blank\n";
  }
  return nullptr;
}
