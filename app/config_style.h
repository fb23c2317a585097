// The conversation's font and colours from their configuration keys: the parts of the key table
// where one key is not one member. Internal to the configuration code and its tests.
#pragma once

#include <array>
#include <span>

#include "app/app_globals.h"
#include "support/files/profile.h"

// The keys and members of one of the three colours.
struct ColourKeys {
  const char* switchKey;  // not 0: the colour and its custom colours are applied
  const char* redKey;
  const char* greenKey;
  const char* blueKey;
  const char* customPrefix;  // see CustomColourKey
  Rgb AppGlobals::*colour;
  std::array<Rgb, kCustomColourCount> AppGlobals::*customColours;
  Rgb defaultColour;
};

// The partner's text, the own text, the background; in the order they are applied.
std::span<const ColourKeys> ColourKeyTable();

// A colour part as the file stores it, taken modulo 256 into 0-255 (-1 gives 255, 300 gives 44).
uint8_t ColourPart(int value);

// When `switchValue` is not 0: the colour from its three keys and its 16 custom colours from
// theirs (each part modulo 256, absent = 0). Otherwise nothing changes.
// REQUIRES: no worker runs.
void ApplyColour(AppGlobals& app, const vqProfile& profile, const ColourKeys& colour,
                 int switchValue);

// When `switchValue` is not 0 and the face name is present: userFont from the font keys and
// userFontSet 1. An absent or non-positive point size keeps 10 (0 points would make the
// conversation unreadable); absent family, style and weight keep their defaults; the encoding is
// kept for the windows, which apply only one they know. Otherwise nothing changes.
// REQUIRES: no worker runs.
void ApplyFont(AppGlobals& app, const vqProfile& profile, int switchValue);
