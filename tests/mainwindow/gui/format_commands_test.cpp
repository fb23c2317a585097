// The Format menu's font and colour commands on the frame: a cancelled chooser changes nothing, an
// OK choice reaches the members, the controls and (in one rewrite) the configuration file.
#include <gtest/gtest.h>
#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/modalhook.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <string>

#include "app/app_globals.h"
#include "mainwindow/chat_panel.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/format_keys.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"
#include "tests/common/scratch_folder.h"

namespace {

using FormatCommandsTest = GuiTest;

// Holds a comment, a key the Format commands do not own and one background key with an old value,
// so a rewrite can be checked for what it keeps, what it replaces and what it adds.
const char kIni[] = "# settings\nScreenName=alice\nuser_bg_col_red=7\n";

// The font chooser answering OK with `font` as the choice.
class ExpectChosenFont : public wxExpectModalBase<wxFontDialog, ExpectChosenFont> {
 public:
  explicit ExpectChosenFont(const wxFont& font) : font_(font) {}

 protected:
  // Called in place of showing the dialog; the returned id is what ShowModal hands to the command.
  int OnInvoked(wxFontDialog* dialog) const override {
    // GetFontData returns a reference, so the choice lands in the dialog's own data and not in a
    // copy.
    dialog->GetFontData().SetChosenFont(font_);
    return wxID_OK;
  }
  wxString GetDefaultDescription() const override { return "font chooser"; }

 private:
  wxFont font_;
};

// Every colour and font member as plain values, to see that nothing changed.
std::string Members(AppGlobals& app) {
  std::string s;
  auto add = [&s](Rgb c) {
    // The separators keep different colours apart: without them 1,23 and 12,3 would give the same
    // text.
    s += std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ";";
  };
  add(app.remoteTextColour);
  add(app.localTextColour);
  add(app.backgroundColour);
  for (const auto* list : {&app.remoteCustomColours, &app.localCustomColours,
                           &app.backgroundCustomColours})
    for (Rgb c : *list) add(c);
  const FontSpec font = app.userFont;
  s += std::string(font.faceName.c_str()) + "/" + std::to_string(font.pointSize) + "/" +
       std::to_string(font.style) + "/" + std::to_string(font.weight);
  return s + "/" + std::to_string(app.userFontSet.load());
}

TEST_F(FormatCommandsTest, ACancelledChooserChangesNothing) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  const std::string ini = Scratch().File("quorin.ini");
  // Written once the frame is open, so the values in it cannot have been loaded while the frame
  // was being set up.
  WriteWhole(ini, kIni);
  const std::string before = Members(app);
  // wxTEST_DIALOG answers the chooser that the command opens and reports a failure if none
  // appears, so a command that does nothing at all does not pass as a cancelled one.
  wxTEST_DIALOG(SendCommand(frame, ID_SELECT_FONT), wxExpectAny(wxID_CANCEL));
  wxTEST_DIALOG(SendCommand(frame, ID_SENDER_COLOR), wxExpectAny(wxID_CANCEL));
  wxTEST_DIALOG(SendCommand(frame, ID_MY_COLOR), wxExpectAny(wxID_CANCEL));
  wxTEST_DIALOG(SendCommand(frame, ID_BACKGROUND_COLOR), wxExpectAny(wxID_CANCEL));
  EXPECT_EQ(Members(app), before);
  EXPECT_EQ(ReadWhole(ini), kIni);
}

TEST_F(FormatCommandsTest, AnOkColourWritesItsKeysInOneRewrite) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  const std::string ini = Scratch().File("quorin.ini");
  WriteWhole(ini, kIni);
  app.backgroundColour = Rgb{10, 20, 30};
  // Index 15 is the last of the chooser's sixteen custom colours, so a loop that stops one short
  // would show in the custom_bg_col15 keys below.
  app.backgroundCustomColours[15] = Rgb{1, 2, 3};
  // The chooser hands back the colour it was opened with.
  wxTEST_DIALOG(SendCommand(frame, ID_BACKGROUND_COLOR), wxExpectAny(wxID_OK));
  const std::string text = ReadWhole(ini);
  // rfind with position 0 matches only at the start of the text: the comment and ScreenName stay
  // where they were, and the old red value 7 turns into 10 on its own line.
  EXPECT_EQ(text.rfind("# settings\nScreenName=alice\nuser_bg_col_red=10\n", 0), 0u) << text;
  // These keys are not in kIni and have to be added; their order is left open. Custom colour 0 is
  // looked up by key alone, since the test gives it no value.
  for (const char* line : {"dynamic_bg_col=1\n", "user_bg_col_green=20\n",
                           "user_bg_col_blue=30\n", "custom_bg_col0_red=", "custom_bg_col15_red=1\n",
                           "custom_bg_col15_green=2\n", "custom_bg_col15_blue=3\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(FormatCommandsTest, ChoicesReachTheControls) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  wxTextCtrl* pane = frame->ConversationPane();
  wxTextCtrl* input = frame->GetChatPanel()->Input();
  wxColour custom[kCustomColourCount];
  custom[3] = wxColour(9, 8, 7);  // the others unset: their members stay

  // Background: the pane and the input.
  app.backgroundCustomColours[4] = Rgb{44, 44, 44};
  // ApplyColourChoice is called directly here, without a chooser, and returns true when it has
  // taken the colour.
  ASSERT_TRUE(frame->ApplyColourChoice(ColourKind::kBackground, wxColour(255, 255, 200), custom));
  EXPECT_EQ(pane->GetBackgroundColour(), wxColour(255, 255, 200));
  EXPECT_EQ(input->GetBackgroundColour(), wxColour(255, 255, 200));
  EXPECT_EQ(app.backgroundCustomColours[3], (Rgb{9, 8, 7}));
  // Slot 4 was set to 44,44,44 beforehand and its entry in custom is an invalid wxColour, so it
  // must not be overwritten, while slot 3 takes 9,8,7.
  EXPECT_EQ(app.backgroundCustomColours[4], (Rgb{44, 44, 44}));
  frame->Show(true);
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
  PumpFor(200);
  SaveScreenshot(frame, "frame_after_background_choice");

  // Partner's colour: a line already shown keeps its colour, the next one takes the new colour.
  const wxColour original = ToColour(app.CopyShared(app.remoteTextColour));
  frame->AppendConversation("bob Says> before\n", app.CopyShared(app.remoteTextColour));
  PumpFor(100);
  // The last position lies after the newline, so three back is the "r" that ends "before" but for
  // one letter. Later text is appended behind it, so this position still points at the same letter
  // after the second message.
  const long before = pane->GetLastPosition() - 3;
  const wxColour partner(200, 0, 100);
  // If both colours were equal, the two style checks below could not tell an old line from a
  // recoloured one.
  ASSERT_NE(original, partner);
  ASSERT_TRUE(frame->ApplyColourChoice(ColourKind::kRemoteText, partner, custom));
  frame->AppendConversation("bob Says> after\n", app.CopyShared(app.remoteTextColour));
  PumpFor(100);
  wxTextAttr oldStyle;
  wxTextAttr newStyle;
  ASSERT_TRUE(pane->GetStyle(before, oldStyle));
  ASSERT_TRUE(pane->GetStyle(pane->GetLastPosition() - 3, newStyle));
  EXPECT_EQ(oldStyle.GetTextColour(), original);
  EXPECT_EQ(newStyle.GetTextColour(), partner);

  // Own colour: the input's foreground, kept after a font choice.
  ASSERT_TRUE(frame->ApplyColourChoice(ColourKind::kLocalText, wxColour(0, 128, 0), custom));
  EXPECT_EQ(input->GetForegroundColour(), wxColour(0, 128, 0));
  const std::string ini = Scratch().File("quorin.ini");
  // Puts the file back to kIni, which has no font keys, so the ones found below come from the font
  // command.
  WriteWhole(ini, kIni);
  const wxFont chosen(wxFontInfo(12).FaceName("DejaVu Sans").Bold().Italic());
  wxTEST_DIALOG(SendCommand(frame, ID_SELECT_FONT), ExpectChosenFont(chosen));
  EXPECT_EQ(input->GetForegroundColour(), wxColour(0, 128, 0));
  EXPECT_EQ(input->GetFont().GetPointSize(), 12);
  EXPECT_EQ(pane->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(app.userFontSet.load(), 1);
  // The bold, italic font from the chooser is kept as the configuration's codes, 92 for the weight
  // and 93 for the style, and the file must hold the same numbers.
  EXPECT_EQ(app.userFont.weight, 92);
  EXPECT_EQ(app.userFont.style, 93);
  const std::string text = ReadWhole(ini);
  // The searched text spans two lines, so the name has to follow dynamic_font directly; the next
  // check does the same for style, underline and weight.
  EXPECT_NE(text.find("dynamic_font=1\nuser_font_name=DejaVu Sans\n"), std::string::npos) << text;
  EXPECT_NE(text.find("user_font_style=93\nuser_font_underlined=0\nuser_font_weight=92\n"),
            std::string::npos)
      << text;

  // An OK without a valid colour or font changes nothing.
  const Rgb kept = app.CopyShared(app.localTextColour);
  // A default wxColour and wxNullFont are both invalid; each call must return false before it
  // touches a member.
  EXPECT_FALSE(frame->ApplyColourChoice(ColourKind::kLocalText, wxColour(), custom));
  EXPECT_FALSE(frame->ApplyFontChoice(wxNullFont));
  EXPECT_EQ(app.CopyShared(app.localTextColour), kept);
  EXPECT_EQ(app.userFont.weight, 92);
}

TEST_F(FormatCommandsTest, BackgroundAndFontChoicesReachTheLinesShownAndKeepTheirColours) {
  const Rgb partner{190, 0, 40};
  MainFrame* frame = OpenScratchFrame([&](AppGlobals& app) {
    app.backgroundColour = Rgb{250, 240, 230};
    app.remoteTextColour = partner;
  });
  wxTextCtrl* pane = frame->ConversationPane();
  frame->AppendConversation("bob Says>\n", kBlack);
  frame->AppendConversation("hello there\n", partner);
  // Positions are taken from the text below, so both messages must have reached the pane first.
  ASSERT_TRUE(PumpUntil([&] { return pane->GetValue().EndsWith("there\n"); }));
  // One offset serves all the checks: "bob Says>" and its newline take ten characters, so hello -
  // 5 falls inside "Says" and hello + 1 inside the partner's line.
  const long hello = static_cast<long>(pane->GetValue().find("hello"));
  const struct {
    const char* line;
    long at;
  } shown[] = {{"welcome", 2}, {"name", hello - 5}, {"partner", hello + 1}};
  // No line has a background of its own: the pane's shows through.
  auto expectThePanesBackground = [&](const wxColour& background) {
    for (const auto& s : shown) {
      wxTextAttr style;
      // ASSERT_TRUE leaves only this lambda, not the test; a failed style lookup skips the
      // remaining lines of this one call.
      ASSERT_TRUE(pane->GetStyle(s.at, style)) << s.line;
      EXPECT_TRUE(!style.HasBackgroundColour() || style.GetBackgroundColour() == background)
          << s.line << " on " << style.GetBackgroundColour().GetAsString().utf8_string();
    }
  };

  const wxColour chosen(255, 255, 200);
  wxColour custom[kCustomColourCount];
  ASSERT_TRUE(frame->ApplyColourChoice(ColourKind::kBackground, chosen, custom));
  expectThePanesBackground(chosen);
  auto partnerColour = [&] {
    wxTextAttr style;
    // Black stands for a failed lookup. It differs from the partner's 190,0,40, so the comparison
    // fails then too.
    return pane->GetStyle(hello + 1, style) ? RgbOf(style.GetTextColour()) : kBlack;
  };
  EXPECT_EQ(partnerColour(), partner);
  // A font choice, then another background: the partner's line keeps its colour, and every
  // line shows the pane's background.
  frame->ApplyTextFont(wxFont(wxFontInfo(14).FaceName("DejaVu Sans")));
  EXPECT_EQ(partnerColour(), partner);
  const wxColour again(220, 255, 220);
  ASSERT_TRUE(frame->ApplyColourChoice(ColourKind::kBackground, again, custom));
  expectThePanesBackground(again);
  EXPECT_EQ(partnerColour(), partner);
  // "hello" is still at the offset found at the start, so the style checks after each choice
  // looked at the same characters.
  EXPECT_EQ(pane->GetValue().find("hello"), static_cast<size_t>(hello));

  frame->Show(true);
  ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
  PumpFor(200);
  SaveScreenshot(frame, "conversation_after_background_and_font_choices");
}

}  // namespace
