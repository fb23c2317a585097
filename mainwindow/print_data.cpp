/*
 * Holds one print data object for the whole program, filled from the print settings on first use
 * and later updated one field at a time, and maps a font choice index to a toolkit font family.
 */
#include "mainwindow/print_data.h"


#include "app/print_settings.h"
#include "mainwindow/print_choices.h"

wxFontFamily PrintFontFamily(int index) {
  // An index outside the table, such as -1 or kFontChoiceCount, gives the Swiss family instead of
  // reading past kFontChoices.
  const bool known = index >= 0 && index < kFontChoiceCount;
  return static_cast<wxFontFamily>(known ? kFontChoices[index].value : wxFONTFAMILY_SWISS);
}

wxPrintData& ProgramPrintData() {
  // Never freed: the toolkit's print classes may hold it until the program ends.
  static wxPrintData* const data = [] {
    auto* made = new wxPrintData;
    made->SetOrientation(static_cast<wxPrintOrientation>(gPrintSettings->orientation));
    made->SetPaperId(static_cast<wxPaperSize>(gPrintSettings->paperId));
    return made;
  }();
  return *data;
}

void CopyPrintOrientation() {
  ProgramPrintData().SetOrientation(static_cast<wxPrintOrientation>(gPrintSettings->orientation));
}

void CopyPrintPaper() {
  ProgramPrintData().SetPaperId(static_cast<wxPaperSize>(gPrintSettings->paperId));
}
