// A very long line in the conversation pane: shown in pieces the toolkit lays out quickly, one
// under the other, cut where the line may wrap and never inside a character; what the pane holds,
// Save and a copy to the clipboard keep the line whole, byte for byte.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <string>
#include <thread>

#include "app/app_globals.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"
#include "windows_common/toolkit_text.h"

namespace {

class ConversationLongLinesTest : public GuiTest {
 protected:
  static constexpr Rgb kPartner{0, 0, 220};
  static constexpr size_t kLimit = ConversationTextCtrl::kShownLineLength;

  static std::string Repeat(const std::string& part, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += part;
    return text;
  }

  // Words of a few letters and spaces, `length` bytes.
  static std::string Words(size_t length) {
    std::string text;
    for (int word = 0; text.size() < length; ++word) {
      text += std::string(2 + word % 7, static_cast<char>('a' + word % 26)) + ' ';
    }
    text.resize(length);
    return text;
  }

  // `message` written as a partner's, from a worker as the receive thread writes it; true once
  // the pane has shown it.
  static bool ShowMessage(ConversationTextCtrl* pane, AppGlobals& app,
                          const std::string& message) {
    std::thread partner([&] {
      app.conversation.SetTextColour(kPartner);
      app.conversation << StreamClear << message.c_str() << StreamFlush;
    });
    partner.join();
    return PumpUntil([&] {
      return !pane->HasWaitingText() &&
             TextBytes(pane->HeldText()).find(message) != std::string::npos;
    });
  }
};

TEST_F(ConversationLongLinesTest, ALongLineIsShownInPiecesAndSavedWhole) {
  const struct {
    const char* what;
    std::string line;
    bool cut;
  } cases[] = {
      {"as long as a shown line", Words(kLimit), false},
      {"one character longer", Words(kLimit + 1), true},
      {"60 KiB of words", Words(60 * 1024), true},
      {"no space at all", std::string(3 * kLimit + 7, 'x'), true},
      {"letters with their marks", Repeat("e\xCC\x81", kLimit), true},
      {"emoji with skin tones", Repeat("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", kLimit), true},
      {"Persian words with non-joiners",
       Repeat("\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xB1\xD9\x88\xD9\x85 ", kLimit / 3), true},
      {"a paragraph separator of its own among the words",
       Words(kLimit) + "\xE2\x80\xA9" + Words(2 * kLimit), true},
  };
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  ConversationTextCtrl* pane = frame->ConversationPane();
  // A file named before: Save writes without asking.
  const std::string saved = Scratch().File("session.txt");
  app.saveFileName = saved.c_str();
  app.saveFilePath = saved.c_str();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SendCommand(frame, ID_CLEAR));
    const std::string message = "bob Says>\n" + c.line + "\n\n";
    ASSERT_TRUE(ShowMessage(pane, app, message));

    // Held and saved byte for byte.
    EXPECT_EQ(TextBytes(pane->HeldText()), message);
    ASSERT_TRUE(SendCommand(frame, ID_SAVE_SESSION));
    EXPECT_EQ(ReadWhole(saved), message);

    // Shown in lines no longer than the limit (a mark, a skin tone or a joiner stays with its
    // character: every piece starts with a character of its own), all in the partner's colour.
    const wxString shown = pane->GetValue();
    const wxArrayString lines = wxStringTokenize(shown, "\n", wxTOKEN_RET_EMPTY_ALL);
    size_t longest = 0;
    for (const wxString& line : lines) longest = std::max(longest, line.length());
    EXPECT_LE(longest, kLimit);
    EXPECT_EQ(shown.length() > pane->HeldText().length(), c.cut);
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].empty()) continue;
      const wxUniChar first = lines[i][0];
      EXPECT_TRUE(first != wxUniChar(0x0301) && first != wxUniChar(0x1F3FD) &&
                  first != wxUniChar(0x200C))
          << "a piece starts with U+" << std::hex << static_cast<unsigned>(first.GetValue());
    }
    wxTextAttr style;
    ASSERT_TRUE(pane->GetStyle(pane->GetLastPosition() - 4, style));
    EXPECT_EQ(RgbOf(style.GetTextColour()), kPartner);
    if (c.line.size() > 60000) SaveScreenshot(frame, "conversation_long_line_in_pieces");
  }
}

// A copy of a selection that spans the pieces of a long line holds the line as it was written; a
// selection within one piece is the toolkit's own copy.
TEST_F(ConversationLongLinesTest, ACopyKeepsTheLineWhole) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  ConversationTextCtrl* pane = frame->ConversationPane();
  const std::string line = Words(5 * kLimit);
  ASSERT_TRUE(ShowMessage(pane, app, "bob Says>\n" + line + "\n\n"));
  auto copied = [&](long from, long to) {
    pane->SetSelection(from, to);
    pane->Copy();
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->Open());
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    return TextBytes(data.GetText());
  };
  const std::string held = TextBytes(pane->HeldText());
  EXPECT_EQ(copied(-1, -1), held);
  const long lineStart =
      static_cast<long>(pane->GetValue().find(wxString::FromUTF8(line.substr(0, 20))));
  ASSERT_GT(lineStart, 0);
  // From the line's tenth character to 1.5 limits on: past the first cut.
  const std::string part = line.substr(10, kLimit * 3 / 2);
  const wxString shown = pane->GetValue();
  long to = lineStart + 10;
  for (size_t taken = 0; taken < part.size(); ++to) {
    if (shown[static_cast<size_t>(to)] != '\n') ++taken;
  }
  EXPECT_EQ(copied(lineStart + 10, to), part);
  EXPECT_EQ(copied(lineStart + 1, lineStart + 21), line.substr(1, 20));
}

}  // namespace
