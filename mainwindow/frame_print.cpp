// The Print, Preview and Printer Setup commands.
#include <wx/cmndata.h>
#include <wx/msgdlg.h>
#include <wx/printdlg.h>

#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/print_settings.h"
#include "mainwindow/conversation_printout.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/print_data.h"
#include "mainwindow/print_outcome.h"
#include "support/files/message_box.h"
#include "windows_common/app_icon.h"
#include "windows_common/toolkit_text.h"

namespace {

// An outcome whose box has no text is passed over in silence, so callers can hand in every outcome
// without testing it first.
void ShowOutcome(PrintOutcome outcome) {
  const PrintOutcomeBox box = OutcomeBox(outcome);
  if (box.text != nullptr) wxMessageBox(box.text, box.caption, wxOK);
}

// The lines the pane holds, as they were written (a long line whole), the empty one after the
// last line end included; none for an empty pane, which prints as a blank page.
std::vector<std::string> ConversationLines(const ConversationTextCtrl* pane) {
  std::vector<std::string> lines;
  if (pane == nullptr) return lines;
  const std::string text = TextBytes(pane->HeldText());
  if (text.empty()) return lines;
  size_t start = 0;
  // Each pass cuts the text up to the next line end and starts again one past it. "a\nb\n" gives
  // "a" and "b" here, and the push after the loop adds the empty last line.
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(text.substr(start));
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
  // The settings chosen in the print dialog are kept for the next job only when Print succeeded; a
  // cancelled or failed run leaves the program's print data as it was.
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
  // Two printouts, because the preview draws with one and prints with the other. It owns both and
  // deletes them, so they must be separate heap objects.
  auto* shown = new ConversationPrintout(title, lines, *gPrintSettings, name);
  auto* forPrinting = new ConversationPrintout(title, lines, *gPrintSettings, name);
  auto* preview = new wxPrintPreview(shown, forPrinting, &data);
  if (!preview->IsOk() || (shown->Prepared() && !shown->LaidOut())) {
    // Worked out before the delete, which takes `shown` with the preview.
    const bool notInitialized = shown->Prepared() && !shown->LaidOut();
    delete preview;
    ShowOutcome(notInitialized ? PrintOutcome::kNotInitialized : PrintOutcome::kPreviewFailed);
    return;
  }
  preview->SetZoom(100);
  // The frame takes over the preview and deletes it when it closes, so nothing here frees either.
  // Initialize() must come before Show(), as it builds the canvas and the control bar.
  auto* frame = new wxPreviewFrame(preview, this, title, wxDefaultPosition, wxDefaultSize,
                                   wxDEFAULT_FRAME_STYLE, "frame");
  frame->SetIcons(AppIcons());
  frame->Centre(wxBOTH);
  frame->Initialize();
  frame->Show(true);
  frame->Maximize(true);
}

void MainFrame::OnPrinterSetup(wxCommandEvent& /*event*/) {
  // These four calls must come before `data` is made: it copies the program's print data, so a
  // later change would not reach the dialog. They take effect even when the dialog is cancelled.
  gPrintSettings->ApplyPaperSize();
  gPrintSettings->ApplyOrientation();
  CopyPrintPaper();
  CopyPrintOrientation();
  wxPageSetupDialogData data(ProgramPrintData());
  wxPageSetupDialog dialog(this, &data);
  if (dialog.ShowModal() == wxID_OK) ProgramPrintData() = dialog.GetPageSetupDialogData().GetPrintData();
}
