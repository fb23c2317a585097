// The program's one print data: the printer settings that printing, preview and the printer
// dialogs start from. It is made on first use from *gPrintSettings' orientation and paper id (a
// print data built before the toolkit starts is not safe on GTK). Whoever changes the settings'
// orientation or paper (PrintSettings::ApplyOrientation, ApplyPaperSize) copies that one setting
// in with the matching step below, so a printer's own choices for the other stay as they are.
//
// REQUIRES: GUI thread, toolkit started.
#pragma once

#include <wx/cmndata.h>

// The program's print data; made from *gPrintSettings on the first call.
wxPrintData& ProgramPrintData();

// Copy gPrintSettings->orientation / paperId into the program's print data.
void CopyPrintOrientation();
void CopyPrintPaper();
