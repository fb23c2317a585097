// The toolbar: ten tools that repeat menu commands (each carries its command's id, so the frame's
// event table serves it), and the View Toolbar and Move Toolbar commands. The bar is never
// changed in place: every change deletes it and builds a new one.
#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include "app/app_globals.h"
#include "app/config_keys.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "mainwindow/toolbar_images.h"
#include "mainwindow/toolbar_plan.h"
#include "windows_common/config_key_writer.h"

namespace {

constexpr int kToolBarId = 1027;
constexpr int kToolBarMargin = 4;

struct ToolRow {
  int id;
  const char* const* image;
  const char* shortHelp;
  bool separatorAfter;
};

constexpr ToolRow kToolRows[] = {
    {ID_SAVE_SESSION, kSaveImage, "Save Conversation", false},
    {ID_SAVE_AS, kSaveAsImage, "Save Conversation As", true},
    {ID_SELECT_FONT, kFontImage, "Select Font", true},
    {ID_PRINT, kPrintImage, "Print", false},
    {ID_PREVIEW, kPreviewImage, "Print Preview", false},
    {ID_PAGE_SETUP, kPageImage, "Page Setup", true},
    {ID_CLEAR, kClearImage, "Clear", true},
    {ID_SEND_FILE, kUploadImage, "Send A File", false},
    {ID_STOP_TRANSFER, kStop1Image, "Stop File Transfer", true},
    {ID_HELP_TOPICS, kHelpImage, "Online Help", false},
};

// Detaches the frame's toolbar, if any, and destroys it.
void RemoveToolBar(wxFrame& frame) {
  wxToolBar* old = frame.GetToolBar();
  if (old == nullptr) return;
  frame.SetToolBar(nullptr);
  old->Destroy();
}

}  // namespace

void MainFrame::BuildToolBar() {
  RemoveToolBar(*this);
  const long style = wxNO_BORDER | wxTB_FLAT |
                     (horizontalToolBar_ != 0 ? wxTB_HORIZONTAL : wxTB_VERTICAL);
  wxToolBar* bar = CreateToolBar(style, kToolBarId);
  bar->SetMargins(kToolBarMargin, kToolBarMargin);
  for (const ToolRow& row : kToolRows) {
    bar->AddTool(row.id, wxString(), wxBitmap(row.image), wxString(row.shortHelp));
    if (row.separatorAfter) bar->AddSeparator();
  }
  bar->Realize();
}

namespace {

// Runs a plan on the frame: the keys, the marks, the bar.
void CarryOut(MainFrame& frame, AppGlobals& app, const ToolBarPlan& plan) {
  wxMenuBar* menus = frame.GetMenuBar();
  if (menus != nullptr && plan.remove) menus->Check(ID_MOVE_TOOLBAR, false);
  app.toolBarHorizontal.store(plan.after.configuredHorizontal);
  ConfigKeyWriter writer(app);
  if (plan.orientationKeyValue != nullptr)
    writer.WriteText(kKeyToolBarOrientation, plan.orientationKeyValue);
  if (plan.viewKeyValue != nullptr) writer.WriteText(kKeyViewToolBar, plan.viewKeyValue);
}

}  // namespace

void MainFrame::OnViewToolbar(wxCommandEvent& /*event*/) {
  ToolBarState state;
  state.viewChecked = GetMenuBar() != nullptr && GetMenuBar()->IsChecked(ID_VIEW_TOOLBAR);
  state.moveChecked = GetMenuBar() != nullptr && GetMenuBar()->IsChecked(ID_MOVE_TOOLBAR);
  state.configuredHorizontal = App().toolBarHorizontal.load();
  state.frameHorizontal = horizontalToolBar_;
  const ToolBarPlan plan = PlanToolBarCommand(ToolBarCommand::kView, state);
  horizontalToolBar_ = plan.after.frameHorizontal;
  if (plan.build) BuildToolBar();
  if (plan.remove) RemoveToolBar(*this);
  CarryOut(*this, App(), plan);
}

void MainFrame::OnMoveToolbar(wxCommandEvent& /*event*/) {
  ToolBarState state;
  state.viewChecked = GetMenuBar() != nullptr && GetMenuBar()->IsChecked(ID_VIEW_TOOLBAR);
  state.moveChecked = GetMenuBar() != nullptr && GetMenuBar()->IsChecked(ID_MOVE_TOOLBAR);
  state.configuredHorizontal = App().toolBarHorizontal.load();
  state.frameHorizontal = horizontalToolBar_;
  const ToolBarPlan plan = PlanToolBarCommand(ToolBarCommand::kMove, state);
  horizontalToolBar_ = plan.after.frameHorizontal;
  if (plan.build) BuildToolBar();
  CarryOut(*this, App(), plan);
}
