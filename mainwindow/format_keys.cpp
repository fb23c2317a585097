/*
 * Turns a font or colour choice into a list of key and value settings, which it returns without
 * storing them. Numbers are streamed into text, while the face name goes in unchanged. For
 * colours, NamesOf selects the key names first, so one routine fills the list for all three kinds.
 */
#include "mainwindow/format_keys.h"

#include "app/config_keys.h"

namespace {

vqProfileSetting Number(const char* key, int value) {
  vqProfileSetting setting{vqString(key), vqString()};
  setting.value << value;
  return setting;
}

// Holds borrowed pointers: the names must outlive it.
struct ColourKeyNames {
  const char* colourSwitch;
  const char* red;
  const char* green;
  const char* blue;
  const char* customPrefix;
};

ColourKeyNames NamesOf(ColourKind kind) {
  switch (kind) {
    case ColourKind::kRemoteText:
      return {kKeyRemoteColourSwitch, kKeyRemoteRed, kKeyRemoteGreen, kKeyRemoteBlue,
              kRemoteCustomColourPrefix};
    case ColourKind::kLocalText:
      return {kKeyLocalColourSwitch, kKeyLocalRed, kKeyLocalGreen, kKeyLocalBlue,
              kLocalCustomColourPrefix};
    // Leaves the switch for the return below, which also covers a value outside the enum. Without
    // a default label, compilers can warn when a new kind is not handled.
    case ColourKind::kBackground:
      break;
  }
  return {kKeyBackgroundColourSwitch, kKeyBackgroundRed, kKeyBackgroundGreen, kKeyBackgroundBlue,
          kBackgroundCustomColourPrefix};
}

}  // namespace

std::vector<vqProfileSetting> FontKeys(const FontSpec& font, int defaultEncoding) {
  std::vector<vqProfileSetting> keys;
  keys.push_back(Number(kKeyUserFont, 1));
  keys.push_back({vqString(kKeyFontName), font.faceName});
  keys.push_back(Number(kKeyFontFamily, font.family));
  keys.push_back(Number(kKeyFontPointSize, font.pointSize));
  keys.push_back(Number(kKeyFontStyle, font.style));
  keys.push_back(Number(kKeyFontUnderlined, font.underlined ? 1 : 0));
  keys.push_back(Number(kKeyFontWeight, font.weight));
  // The encoding stored is the caller's argument; font.encoding is not consulted.
  keys.push_back(Number(kKeyFontEncoding, defaultEncoding));
  return keys;
}

std::vector<vqProfileSetting> ColourKeys(ColourKind kind, Rgb colour,
                                         const CustomColours& custom) {
  const ColourKeyNames names = NamesOf(kind);
  std::vector<vqProfileSetting> keys;
  keys.push_back(Number(names.colourSwitch, 1));
  keys.push_back(Number(names.red, colour.red));
  keys.push_back(Number(names.green, colour.green));
  keys.push_back(Number(names.blue, colour.blue));
  // Each slot adds three settings after the four above, so the list has 4 + 3 * kCustomColourCount
  // entries, in slot order.
  for (int i = 0; i < kCustomColourCount; ++i) {
    const Rgb& c = custom[static_cast<size_t>(i)];
    keys.push_back({CustomColourKey(names.customPrefix, i, "_red"), vqString()});
    // The int makes the channel stream as a number; a byte type could be taken for a character, 65
    // as "A".
    keys.back().value << int{c.red};
    keys.push_back({CustomColourKey(names.customPrefix, i, "_green"), vqString()});
    keys.back().value << int{c.green};
    keys.push_back({CustomColourKey(names.customPrefix, i, "_blue"), vqString()});
    keys.back().value << int{c.blue};
  }
  return keys;
}
