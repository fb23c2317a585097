// The three choices of the page setup, each item with what it stands for when printing. The item
// at index i is the word start-up reads back as index i (the configuration's print words compared
// without regard to case), so the dialog writes the item's own text under its key.
#pragma once

#include <wx/defs.h>
#include <wx/font.h>

#include <iterator>

struct PrintChoiceItem {
  const char* text;  // the item shown and the word written to the configuration
  int value;         // the orientation, font family or paper id it stands for
};

// Orientation: index 0 landscape, 1 portrait (PrintSettings::portrait).
inline constexpr PrintChoiceItem kOrientationChoices[] = {{"Landscape", wxLANDSCAPE},
                                                          {"Portrait", wxPORTRAIT}};

// Body font families by PrintSettings::fontIndex.
inline constexpr PrintChoiceItem kFontChoices[] = {
    {"Swiss", wxFONTFAMILY_SWISS},   {"Roman", wxFONTFAMILY_ROMAN},
    {"Decorative", wxFONTFAMILY_DECORATIVE}, {"Modern", wxFONTFAMILY_MODERN},
    {"Script", wxFONTFAMILY_SCRIPT}, {"System", wxFONTFAMILY_DEFAULT}};

// Paper by PrintSettings::paperIndex (ids as in kPaperIds).
inline constexpr PrintChoiceItem kPaperChoices[] = {{"Letter", wxPAPER_LETTER},
                                                    {"Legal", wxPAPER_LEGAL},
                                                    {"Tabloid", wxPAPER_TABLOID},
                                                    {"A3", wxPAPER_A3},
                                                    {"A4", wxPAPER_A4}};

inline constexpr int kOrientationChoiceCount = static_cast<int>(std::size(kOrientationChoices));
inline constexpr int kFontChoiceCount = static_cast<int>(std::size(kFontChoices));
inline constexpr int kPaperChoiceCount = static_cast<int>(std::size(kPaperChoices));

// The family of font index `index`; swiss for an index outside the table.
wxFontFamily PrintFontFamily(int index);
