#include "mainwindow/font_codes.h"

#include "mainwindow/toolkit_text.h"

namespace {

// The toolkit's numeric weights of the three weight codes.
constexpr int kNumericNormal = wxFONTWEIGHT_NORMAL;
constexpr int kNumericLight = wxFONTWEIGHT_LIGHT;
constexpr int kNumericBold = wxFONTWEIGHT_BOLD;
// Bounds between the codes when a toolkit weight is written.
constexpr int kBoldFrom = wxFONTWEIGHT_SEMIBOLD;
constexpr int kLightUpTo = 350;

}  // namespace

wxFontFamily FontFamilyFromCode(int code) {
  if (code >= kFontFamilyDefault && code <= kFontFamilyTeletype) {
    return static_cast<wxFontFamily>(code);
  }
  return wxFONTFAMILY_SWISS;
}

int FontFamilyCode(wxFontFamily family) {
  const int code = static_cast<int>(family);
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
  if (numericWeight >= kBoldFrom) return kFontWeightBold;
  if (numericWeight <= kLightUpTo) return kFontWeightLight;
  return kFontWeightNormal;
}

wxFontEncoding FontEncodingFromCode(int code) {
  if (code >= wxFONTENCODING_SYSTEM && code < wxFONTENCODING_MAX) {
    return static_cast<wxFontEncoding>(code);
  }
  return wxFONTENCODING_DEFAULT;
}

wxFont MakeFont(const FontSpec& spec) {
  const int pointSize = spec.pointSize > 0 ? spec.pointSize : kDefaultFontPointSize;
  return wxFont(wxFontInfo(pointSize)
                    .Family(FontFamilyFromCode(spec.family))
                    .Style(FontStyleFromCode(spec.style))
                    .Weight(FontWeightFromCode(spec.weight))
                    .Underlined(spec.underlined)
                    .FaceName(ToolkitText(spec.faceName))
                    .Encoding(FontEncodingFromCode(spec.encoding)));
}

FontSpec FontSpecOf(const wxFont& font) {
  FontSpec spec;
  const std::string face = TextBytes(font.GetFaceName());
  spec.faceName = vqString(face.c_str());
  spec.pointSize = font.GetPointSize();
  spec.family = FontFamilyCode(font.GetFamily());
  spec.style = FontStyleCode(font.GetStyle());
  spec.weight = FontWeightCode(font.GetNumericWeight());
  spec.underlined = font.GetUnderlined();
  spec.encoding = static_cast<int>(font.GetEncoding());
  return spec;
}

wxColour ToColour(Rgb colour) { return wxColour(colour.red, colour.green, colour.blue); }

Rgb RgbOf(const wxColour& colour) {
  if (!colour.IsOk()) return kBlack;
  return Rgb{colour.Red(), colour.Green(), colour.Blue()};
}
