// The Format menu: the conversation font and the partner's, own and background colours. Each
// command shows the toolkit's chooser, applies an OK choice to the members and the controls, and
// writes its keys in one rewrite of the configuration file.
#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/textctrl.h>

#include "app/app_globals.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/format_keys.h"
#include "mainwindow/main_frame.h"
#include "windows_common/config_key_writer.h"

namespace {

// The member pair a colour kind sets.
struct ColourMembers {
  // Both point into AppGlobals and are not copies. What they point at is shared with other
  // threads, so it is read through CopyShared and written through SetShared, never directly.
  Rgb* colour;
  CustomColours* custom;
};

ColourMembers MembersOf(AppGlobals& app, ColourKind kind) {
  switch (kind) {
    case ColourKind::kRemoteText:
      return {&app.remoteTextColour, &app.remoteCustomColours};
    case ColourKind::kLocalText:
      return {&app.localTextColour, &app.localCustomColours};
    // The background case leaves the switch for the return below, which also gives the function a
    // result on every path.
    case ColourKind::kBackground:
      break;
  }
  return {&app.backgroundColour, &app.backgroundCustomColours};
}

}  // namespace

void MainFrame::ApplyTextFont(const wxFont& font) {
  AppGlobals& app = App();
  wxTextCtrl* input = chatPanel_ != nullptr ? chatPanel_->Input() : nullptr;
  if (conversationPane_ != nullptr) {
    conversationPane_->SetFont(font);
    conversationPane_->Refresh(true);
  }
  if (input != nullptr) {
    input->SetFont(font);
    input->SetForegroundColour(ToColour(app.CopyShared(app.localTextColour)));
    input->Refresh(true);
  }
}

// False means that nothing was stored or shown, and OnSelectFont then leaves the configuration
// file alone.
bool MainFrame::ApplyFontChoice(const wxFont& chosen) {
  if (!chosen.IsOk()) return false;
  AppGlobals& app = App();
  app.SetShared(app.userFont, FontSpecOf(chosen));
  ApplyTextFont(chosen);
  app.userFontSet = 1;
  return true;
}

bool MainFrame::ApplyColourChoice(ColourKind kind, const wxColour& chosen,
                                  const wxColour (&custom)[kCustomColourCount]) {
  if (!chosen.IsOk()) return false;
  AppGlobals& app = App();
  const ColourMembers members = MembersOf(app, kind);
  // The stored custom colours are the starting point, so a slot without a valid colour keeps its
  // old value: if only custom[3] is valid, slot 3 changes and the other 15 stay.
  CustomColours customs = app.CopyShared(*members.custom);
  for (int i = 0; i < kCustomColourCount; ++i) {
    if (custom[i].IsOk()) customs[static_cast<size_t>(i)] = RgbOf(custom[i]);
  }
  // The receive thread reads the partner's colour for every line: both go in under textLock.
  app.SetShared(*members.colour, RgbOf(chosen));
  app.SetShared(*members.custom, customs);

  // Only the background and own-text kinds touch a control. The partner's colour is just stored:
  // it travels with each line given to AppendConversation, so lines already in the pane keep the
  // colour they were written in.
  wxTextCtrl* input = chatPanel_ != nullptr ? chatPanel_->Input() : nullptr;
  if (kind == ColourKind::kBackground) {
    if (conversationPane_ != nullptr) {
      conversationPane_->SetBackgroundColour(chosen);
      conversationPane_->Refresh(true);
    }
    if (input != nullptr) {
      input->SetBackgroundColour(chosen);
      input->Refresh(true);
    }
  } else if (kind == ColourKind::kLocalText && input != nullptr) {
    input->SetForegroundColour(chosen);
    input->Refresh(true);
  }
  return true;
}

void MainFrame::OnSelectFont(wxCommandEvent&) {
  AppGlobals& app = App();
  wxFontData data;
  data.SetInitialFont(MakeFont(app.CopyShared(app.userFont)));
  // Hides the chooser's colour, underline and strikeout controls on Windows; the text colours have
  // commands of their own.
  data.EnableEffects(false);
  wxFontDialog dialog(this, data);
  if (dialog.ShowModal() != wxID_OK) return;
  if (!ApplyFontChoice(dialog.GetFontData().GetChosenFont())) return;
  // The keys come from the stored font, read back after ApplyFontChoice, so the file holds what
  // the program now uses and not the chooser's own object.
  ConfigKeyWriter(app).WriteSettings(
      FontKeys(app.CopyShared(app.userFont), static_cast<int>(wxFont::GetDefaultEncoding())));
}

namespace {

// The chooser of one colour kind; an OK with a valid colour is applied and written.
void ChooseColour(MainFrame& frame, ColourKind kind) {
  AppGlobals& app = frame.App();
  const ColourMembers members = MembersOf(app, kind);
  wxColourData data;
  data.SetChooseFull(true);
  const CustomColours customs = app.CopyShared(*members.custom);
  for (int i = 0; i < kCustomColourCount; ++i)
    data.SetCustomColour(i, ToColour(customs[static_cast<size_t>(i)]));
  data.SetColour(ToColour(app.CopyShared(*members.colour)));
  wxColourDialog dialog(&frame, &data);
  if (dialog.ShowModal() != wxID_OK) return;
  const wxColourData& chosen = dialog.GetColourData();
  wxColour custom[kCustomColourCount];
  // Custom colours edited in the chooser are taken over only after OK. A cancel has already
  // returned, so such edits are dropped with the dialog.
  for (int i = 0; i < kCustomColourCount; ++i) custom[i] = chosen.GetCustomColour(i);
  if (!frame.ApplyColourChoice(kind, chosen.GetColour(), custom)) return;
  // Reads back both members after the merge in ApplyColourChoice, so slots that kept their old
  // colour are written too, and the file gets the full set each time.
  ConfigKeyWriter(app).WriteSettings(ColourKeys(kind, app.CopyShared(*members.colour),
                                                app.CopyShared(*members.custom)));
}

}  // namespace

void MainFrame::OnSelectSenderFontColor(wxCommandEvent&) {
  ChooseColour(*this, ColourKind::kRemoteText);
}

void MainFrame::OnSelectMyFontColor(wxCommandEvent&) { ChooseColour(*this, ColourKind::kLocalText); }

void MainFrame::OnSelectBackgroundColor(wxCommandEvent&) {
  ChooseColour(*this, ColourKind::kBackground);
}
