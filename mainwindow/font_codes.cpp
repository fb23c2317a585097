/*
 * Translates fonts and colours in both directions between plain configuration values and toolkit
 * objects. MakeFont and FontSpecOf apply the converters field by field, one for reading and one
 * for writing. A code outside the known ones gives a fallback instead of an error, so a damaged
 * configuration still yields a font request. A round trip can therefore change a value: weights,
 * for example, collapse to three.
 */
#include "mainwindow/font_codes.h"

#include "windows_common/toolkit_text.h"

namespace {

// The toolkit's numeric weights of the three weight codes.
constexpr int kNumericNormal = wxFONTWEIGHT_NORMAL;
constexpr int kNumericLight = wxFONTWEIGHT_LIGHT;
constexpr int kNumericBold = wxFONTWEIGHT_BOLD;
// Bounds between the codes when a toolkit weight is written.
constexpr int kBoldFrom = wxFONTWEIGHT_SEMIBOLD;
// Halfway between light (300) and normal (400): 350 is written as light, 351 as normal.
constexpr int kLightUpTo = 350;

}  // namespace

wxFontFamily FontFamilyFromCode(int code) {
  if (code >= kFontFamilyDefault && code <= kFontFamilyTeletype) {
    // The cast works because the codes equal the toolkit's enum values; if those ever differed,
    // this and FontFamilyCode would need a table.
    return static_cast<wxFontFamily>(code);
  }
  return wxFONTFAMILY_SWISS;
}

int FontFamilyCode(wxFontFamily family) {
  const int code = static_cast<int>(family);
  // wxFONTFAMILY_UNKNOWN lies just past the range and so is written as the default family, whereas
  // reading falls back to swiss.
  return code >= kFontFamilyDefault && code <= kFontFamilyTeletype ? code : kFontFamilyDefault;
}

wxFontStyle FontStyleFromCode(int code) {
  switch (code) {
    case kFontStyleItalic:
      return wxFONTSTYLE_ITALIC;
    case kFontStyleSlant:
      return wxFONTSTYLE_SLANT;
    default:
      return wxFONTSTYLE_NORMAL;
  }
}

int FontStyleCode(wxFontStyle style) {
  switch (style) {
    case wxFONTSTYLE_ITALIC:
      return kFontStyleItalic;
    case wxFONTSTYLE_SLANT:
      return kFontStyleSlant;
    default:
      return kFontStyleNormal;
  }
}

int FontWeightFromCode(int code) {
  switch (code) {
    case kFontWeightLight:
      return kNumericLight;
    case kFontWeightBold:
      return kNumericBold;
    default:
      return kNumericNormal;
  }
}

int FontWeightCode(int numericWeight) {
  // A weight of 650 is written as bold and reads back as 700; 500 is written as normal and reads
  // back as 400.
  if (numericWeight >= kBoldFrom) return kFontWeightBold;
  if (numericWeight <= kLightUpTo) return kFontWeightLight;
  return kFontWeightNormal;
}

wxFontEncoding FontEncodingFromCode(int code) {
  // The lower bound is -1, the system encoding, so that one negative code is accepted.
  // wxFONTENCODING_MAX marks the end and is no encoding itself, hence the strict comparison.
  if (code >= wxFONTENCODING_SYSTEM && code < wxFONTENCODING_MAX) {
    return static_cast<wxFontEncoding>(code);
  }
  return wxFONTENCODING_DEFAULT;
}

wxFont MakeFont(const FontSpec& choice) {
  const int pointSize = choice.pointSize > 0 ? choice.pointSize : kDefaultFontPointSize;
  return wxFont(wxFontInfo(pointSize)
                    .Family(FontFamilyFromCode(choice.family))
                    .Style(FontStyleFromCode(choice.style))
                    .Weight(FontWeightFromCode(choice.weight))
                    .Underlined(choice.underlined)
                    .FaceName(ToolkitText(choice.faceName))
                    .Encoding(FontEncodingFromCode(choice.encoding)));
}

FontSpec FontSpecOf(const wxFont& font) {
  FontSpec choice;
  const std::string face = TextBytes(font.GetFaceName());
  choice.faceName = vqString(face.c_str());
  choice.pointSize = font.GetPointSize();
  choice.family = FontFamilyCode(font.GetFamily());
  choice.style = FontStyleCode(font.GetStyle());
  choice.weight = FontWeightCode(font.GetNumericWeight());
  choice.underlined = font.GetUnderlined();
  choice.encoding = static_cast<int>(font.GetEncoding());
  return choice;
}

wxColour ToColour(Rgb colour) { return wxColour(colour.red, colour.green, colour.blue); }

Rgb RgbOf(const wxColour& colour) {
  // Validity is tested first because an invalid colour has no channels to read. Alpha is not kept,
  // so a translucent colour comes back opaque from ToColour.
  if (!colour.IsOk()) return kBlack;
  return Rgb{colour.Red(), colour.Green(), colour.Blue()};
}
