// The configuration keys of a conversation font or colour choice, in the order the file gets
// them, without the toolkit. The Format commands write each list in one rewrite of the file.
#pragma once

#include <array>
#include <vector>

#include "app/app_globals.h"
#include "app/font_spec.h"
#include "app/rgb.h"
#include "support/files/profile.h"

// Which of the three conversation colours a choice sets.
enum class ColourKind { kBackground, kRemoteText, kLocalText };

using CustomColours = std::array<Rgb, kCustomColourCount>;

// "dynamic_font" 1, then the face name, family, point size, style, underline flag (0 or 1) and
// weight codes of `font`, then `defaultEncoding` (the toolkit's default, not the font's): 8 keys.
std::vector<vqProfileSetting> FontKeys(const FontSpec& font, int defaultEncoding);

// The kind's switch key 1, its red, green and blue, then for each custom colour 0-15 its red,
// green and blue keys ("custom_bg_col0_red" ... "custom_bg_col15_blue"): 52 keys.
std::vector<vqProfileSetting> ColourKeys(ColourKind kind, Rgb colour, const CustomColours& custom);
