#include "mainwindow/question_box.h"

#include <wx/msgdlg.h>

#include "windows_common/toolkit_text.h"

bool AskYesNo(const char* text, wxWindow* parent) {
  // Only an explicit No refuses: a box closed any other way lets the stop go on.
  return wxMessageBox(ToolkitText(text), "Program Message", wxYES_NO | wxICON_QUESTION | wxCENTRE,
                      parent) != wxNO;
}

YesNoQuestion QuestionBox(wxWindow* parent) {
  return [parent](const char* text) { return AskYesNo(text, parent); };
}
