// The conversation font and colours between the configuration's codes and the toolkit's values:
// the one table every window uses (no window converts on its own).
//
// Codes (FontSpec, app/font_spec.h):
//   family  70-76 stand for the toolkit's seven families as they are; any other code reads as
//           74 (swiss), and a toolkit family outside them is written as 70 (default).
//   style   90 normal, 93 italic, 94 slant as they are; any other code reads as 90.
//   weight  90 normal (400), 91 light (300), 92 bold (700); any other code reads as 90. A toolkit
//           weight of 600 or more is written as 92, of 350 or less as 91, anything between as 90.
//   encoding  applied only when the toolkit knows it, else the toolkit's default.
//
// Thread safety: the code functions on any thread; fonts and colours are made and read on the
// GUI thread only.
#pragma once

#include <wx/colour.h>
#include <wx/font.h>

#include "app/font_spec.h"
#include "app/rgb.h"

inline constexpr int kFontFamilyDefault = 70;
inline constexpr int kFontFamilyTeletype = 76;
inline constexpr int kFontStyleItalic = 93;
inline constexpr int kFontStyleSlant = 94;
inline constexpr int kFontWeightLight = 91;
inline constexpr int kFontWeightBold = 92;

wxFontFamily FontFamilyFromCode(int code);
int FontFamilyCode(wxFontFamily family);
wxFontStyle FontStyleFromCode(int code);
int FontStyleCode(wxFontStyle style);
// The toolkit's numeric weight (100-1000) of a weight code.
int FontWeightFromCode(int code);
int FontWeightCode(int numericWeight);
wxFontEncoding FontEncodingFromCode(int code);

// The toolkit font of a FontSpec: its codes as above, a point size of 0 or less taken as the
// default size, the face name's bytes as UTF-8 (Latin-1 when they are not).
wxFont MakeFont(const FontSpec& choice);
// The FontSpec of a toolkit font: codes as above, the face name as UTF-8 bytes.
FontSpec FontSpecOf(const wxFont& font);

wxColour ToColour(Rgb colour);
// An unset (invalid) colour reads as black.
Rgb RgbOf(const wxColour& colour);
