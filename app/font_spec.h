// FontSpec: the conversation font in the configuration's own codes, which the windows map to the
// toolkit's font (family 70-76, style 90/93/94, weight 90 normal, 91 light, 92 bold).
#pragma once

#include "support/text/vq_string.h"

inline constexpr int kFontFamilySwiss = 74;
inline constexpr int kFontStyleNormal = 90;
inline constexpr int kFontWeightNormal = 90;
inline constexpr int kDefaultFontPointSize = 10;

struct FontSpec {
  vqString faceName;  // empty: the toolkit's face for the family
  int pointSize = kDefaultFontPointSize;
  int family = kFontFamilySwiss;
  int style = kFontStyleNormal;
  int weight = kFontWeightNormal;
  bool underlined = false;
  int encoding = 0;  // the configuration's encoding code; 0 = the toolkit's default
};
