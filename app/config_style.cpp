/*
 * Turns the font and colour keys, where one switch governs several other keys, into members of
 * AppGlobals. A colour row reaches ApplyColour through ApplyColourSwitch, which searches
 * ColourKeyTable for the matching switch key; the font row calls ApplyFont directly. Both leave
 * the members alone when the switch is 0 and store their results through SetShared.
 * SetKeyedDefaults takes the default colours from the same table and must run first, or it would
 * overwrite what the file gave.
 */
#include "app/config_style.h"

#include "app/config_keys.h"

namespace {

const ColourKeys kColourKeys[] = {
    {kKeyRemoteColourSwitch, kKeyRemoteRed, kKeyRemoteGreen, kKeyRemoteBlue,
     kRemoteCustomColourPrefix, &AppGlobals::remoteTextColour, &AppGlobals::remoteCustomColours,
     Rgb{0, 0, 255}},
    {kKeyLocalColourSwitch, kKeyLocalRed, kKeyLocalGreen, kKeyLocalBlue, kLocalCustomColourPrefix,
     &AppGlobals::localTextColour, &AppGlobals::localCustomColours, kBlack},
    {kKeyBackgroundColourSwitch, kKeyBackgroundRed, kKeyBackgroundGreen, kKeyBackgroundBlue,
     kBackgroundCustomColourPrefix, &AppGlobals::backgroundColour,
     &AppGlobals::backgroundCustomColours, kWhite},
};

Rgb ReadColour(const vqProfile& profile, const char* red, const char* green, const char* blue) {
  return Rgb{ColourPart(profile.GetNumber(red)), ColourPart(profile.GetNumber(green)),
             ColourPart(profile.GetNumber(blue))};
}

}  // namespace

std::span<const ColourKeys> ColourKeyTable() { return kColourKeys; }

// A remainder keeps the sign of its dividend, hence the added 256: -300 leaves -44, which becomes
// 212. The second remainder brings positive values back: 300 leaves 44, then 300, then 44.
uint8_t ColourPart(int value) { return static_cast<uint8_t>(((value % 256) + 256) % 256); }

void ApplyColour(AppGlobals& app, const vqProfile& profile, const ColourKeys& colour,
                 int switchValue) {
  if (switchValue == 0) return;
  app.SetShared(app.*colour.colour,
                ReadColour(profile, colour.redKey, colour.greenKey, colour.blueKey));
  // Filled completely, then stored in one call. An entry without keys turns black; it does not
  // keep its default grey.
  std::array<Rgb, kCustomColourCount> customs;
  for (int i = 0; i < kCustomColourCount; ++i) {
    const vqString red = CustomColourKey(colour.customPrefix, i, kCustomRedSuffix);
    const vqString green = CustomColourKey(colour.customPrefix, i, kCustomGreenSuffix);
    const vqString blue = CustomColourKey(colour.customPrefix, i, kCustomBlueSuffix);
    customs[i] = ReadColour(profile, red.c_str(), green.c_str(), blue.c_str());
  }
  app.SetShared(app.*colour.customColours, customs);
}

void ApplyFont(AppGlobals& app, const vqProfile& profile, int switchValue) {
  const char* faceName = profile.GetText(kKeyFontName);
  if (switchValue == 0 || faceName == nullptr) return;
  FontSpec font;
  font.faceName = faceName;
  // A file edited by hand may lack some of the font keys: each one missing keeps its default.
  auto present = [&profile](const char* key) { return profile.GetText(key) != nullptr; };
  if (present(kKeyFontFamily)) font.family = profile.GetNumber(kKeyFontFamily);
  const int pointSize = profile.GetNumber(kKeyFontPointSize);
  // This test also covers the absent key, which reads as 0.
  if (pointSize > 0) font.pointSize = pointSize;
  if (present(kKeyFontStyle)) font.style = profile.GetNumber(kKeyFontStyle);
  font.underlined = profile.GetNumber(kKeyFontUnderlined) != 0;
  if (present(kKeyFontWeight)) font.weight = profile.GetNumber(kKeyFontWeight);
  font.encoding = profile.GetNumber(kKeyFontEncoding);
  // The flag follows the font, so it is 1 only once a font from the file is in place.
  app.SetShared(app.userFont, std::move(font));
  app.userFontSet = 1;
}
