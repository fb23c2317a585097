/*
 * Answers yes-or-no questions about a code point from ICU's property data and bidirectional
 * classes.
 */
#include "support/platform/character_properties.h"

#include <unicode/uchar.h>

namespace {

// The range test comes first because UChar32 is signed: 0xFFFFFFFF would otherwise reach ICU as
// -1.
bool HasProperty(uint32_t code, UProperty property) {
  return code <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(code), property);
}

}  // namespace

bool IsDefaultIgnorable(uint32_t code) {
  return HasProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool IsBidiControl(uint32_t code) { return HasProperty(code, UCHAR_BIDI_CONTROL); }

bool ReordersFollowingText(uint32_t code) {
  if (code > 0x10FFFF) return false;
  // Goes by bidirectional class, not the Bidi_Control property: U+200E has class L, so it gives
  // false here but true in IsBidiControl.
  switch (u_charDirection(static_cast<UChar32>(code))) {
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
      return true;
    default:
      return false;
  }
}

bool IsWhiteSpace(uint32_t code) { return HasProperty(code, UCHAR_WHITE_SPACE); }
