// The print keys: read here, applied by start-up once the print settings exist.
#include <algorithm>
#include <span>

#include "app/config_keys.h"
#include "support/text/text_helpers.h"

namespace {

// A number above 0, taken as `largest` when it is larger.
std::optional<int> PositiveNumber(const vqProfile& profile, const char* key, int largest) {
  const int number = profile.GetNumber(key);
  // An absent key and an unusable number both come back empty, so the caller can tell "not given"
  // from a real setting.
  if (profile.GetText(key) == nullptr || number <= 0) return std::nullopt;
  // Too large is lowered, not refused: a font size of 1000 becomes 400.
  return std::min(number, largest);
}

// The position in the list is the result, so reordering a word list changes what a file means:
// "portrait" fails against "LANDSCAPE" at 0, matches at 1 and returns 1.
std::optional<int> WordIndex(const vqProfile& profile, const char* key,
                             std::span<const char* const> words) {
  const char* text = profile.GetText(key);
  if (text == nullptr) return std::nullopt;
  for (size_t i = 0; i < words.size(); ++i) {
    if (CompareNoCase(text, words[i]) == 0) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

PrintKeys ReadPrintKeys(const vqProfile& profile) {
  PrintKeys keys;
  keys.fontSize = PositiveNumber(profile, kKeyPrintFontSize, kMaxPrintFontSize);
  keys.leftMargin = PositiveNumber(profile, kKeyPrintLeftMargin, kMaxPrintLeftMargin);
  keys.portrait = WordIndex(profile, kKeyPrintOrientation, kPrintOrientationWords);
  keys.fontIndex = WordIndex(profile, kKeyPrintFont, kPrintFontWords);
  keys.paperIndex = WordIndex(profile, kKeyPrintPaperSize, kPrintPaperWords);
  return keys;
}
