// The Print, Preview and Printer Setup commands.
#include <wx/cmndata.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/print_settings.h"
#include "mainwindow/conversation_printout.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/print_data.h"
#include "mainwindow/print_outcome.h"
#include "support/files/message_box.h"
#include "windows_common/app_icon.h"
#include "windows_common/toolkit_text.h"

namespace {

void ShowOutcome(PrintOutcome outcome) {
  const PrintOutcomeBox box = OutcomeBox(outcome);
  if (box.text != nullptr) wxMessageBox(box.text, box.caption, wxOK);
}

std::vector<std::string> ConversationLines(const wxTextCtrl* pane) {
  std::vector<std::string> lines;
  if (pane == nullptr) return lines;
  const int count = pane->GetNumberOfLines();
  // An empty pane still reports one (empty) line; it prints as a blank page.
  if (count == 1 && pane->IsEmpty()) return lines;
  for (int i = 0; i < count; ++i) lines.push_back(std::string(TextBytes(pane->GetLineText(i))));
  return lines;
}

}  // namespace

bool MainFrame::CheckPaperSize() {
  if (SupportedPaperId(ProgramPrintData().GetPaperId())) return true;
  vqMessageBox::Show("The selected paper size is not supported by this printer\n", " ", " ");
  return false;
}

void MainFrame::OnPrint(wxCommandEvent& /*event*/) {
  if (!CheckPaperSize()) return;
  wxPrintDialogData data(ProgramPrintData());
  wxPrinter printer(&data);
  ConversationPrintout printout(ToolkitText(App().productName), ConversationLines(ConversationPane()),
                                *gPrintSettings, std::string(App().printDocumentName.c_str()));
  const bool printed = printer.Print(this, &printout, true);
  if (printed) ProgramPrintData() = printer.GetPrintDialogData().GetPrintData();
  ShowOutcome(ClassifyPrintRun(printed, wxPrinter::GetLastError() == wxPRINTER_ERROR,
                               printout.Prepared() && !printout.LaidOut()));
}

void MainFrame::OnPrintPreview(wxCommandEvent& /*event*/) {
  if (!CheckPaperSize()) return;
  wxPrintDialogData data(ProgramPrintData());
  const std::vector<std::string> lines = ConversationLines(ConversationPane());
  const wxString title = ToolkitText(App().productName);
  const std::string name(App().printDocumentName.c_str());
  auto* shown = new ConversationPrintout(title, lines, *gPrintSettings, name);
  auto* forPrinting = new ConversationPrintout(title, lines, *gPrintSettings, name);
  auto* preview = new wxPrintPreview(shown, forPrinting, &data);
  if (!preview->IsOk() || (shown->Prepared() && !shown->LaidOut())) {
    const bool notInitialized = shown->Prepared() && !shown->LaidOut();
    delete preview;
    ShowOutcome(notInitialized ? PrintOutcome::kNotInitialized : PrintOutcome::kPreviewFailed);
    return;
  }
  preview->SetZoom(100);
  auto* frame = new wxPreviewFrame(preview, this, title, wxDefaultPosition, wxDefaultSize,
                                   wxDEFAULT_FRAME_STYLE, "frame");
  frame->SetIcons(AppIcons());
  frame->Centre(wxBOTH);
  frame->Initialize();
  frame->Show(true);
  frame->Maximize(true);
}

void MainFrame::OnPrinterSetup(wxCommandEvent& /*event*/) {
  gPrintSettings->ApplyPaperSize();
  gPrintSettings->ApplyOrientation();
  CopyPrintPaper();
  CopyPrintOrientation();
  wxPageSetupDialogData data(ProgramPrintData());
  wxPageSetupDialog dialog(this, &data);
  if (dialog.ShowModal() == wxID_OK) ProgramPrintData() = dialog.GetPageSetupDialogData().GetPrintData();
}
