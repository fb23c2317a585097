/*
 * Feeds the conversation from worker threads and checks what the pane shows once the event loop
 * has turned. Writers send messages through app.conversation, each from StreamClear to
 * StreamFlush, and are joined before the test pumps events. Only then is the pane read, on the GUI
 * thread: one test walks its text line by line with a matching character position to look up
 * colours, the other compares how two byte encodings come out.
 */
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/main_frame.h"
#include "tests/common/gui_test.h"

namespace {

using ConversationPaneTest = GuiTest;

TEST_F(ConversationPaneTest, LinesFromManyThreadsArriveWholeInOrderAndInTheirColours) {
  constexpr int kWorkers = 4;
  constexpr int kLinesEach = 500;
  const Rgb colours[kWorkers + 1] = {Rgb{200, 0, 0}, Rgb{0, 150, 0}, Rgb{0, 0, 220},
                                     Rgb{120, 0, 120}, Rgb{0, 110, 130}};
  constexpr int kGui = kWorkers;  // the GUI thread writes too, in the last colour
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();

  auto writeLines = [&app, &colours](int writer) {
    app.conversation.SetTextColour(colours[writer]);
    // Five threads run this loop at once, so the pieces of one message would mix with another
    // writer's if a message were not kept together up to its flush.
    for (int i = 0; i < kLinesEach; ++i) {
      app.conversation << StreamClear << "writer " << std::to_string(writer).c_str() << " line "
                       << std::to_string(i).c_str() << "\n"
                       << StreamFlush;
    }
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) workers.emplace_back(writeLines, w);
  writeLines(kGui);
  // The GUI thread turns no events while it waits here, so the workers must be able to finish
  // their writes without it.
  for (std::thread& worker : workers) worker.join();

  wxTextCtrl* pane = frame->ConversationPane();
  // The welcome line and 5 * 500 written ones make 2501; the empty line after the last newline
  // makes the pane count 2502.
  const int expectedLines = 1 + (kWorkers + 1) * kLinesEach;
  // The pane shows waiting lines a slice at a time, slowly on a busy machine.
  ASSERT_TRUE(PumpUntil([&] { return pane->GetNumberOfLines() >= expectedLines + 1; }, 60000));
  PumpFor(50);

  const wxArrayString lines = wxStringTokenize(pane->GetValue(), "\n", wxTOKEN_RET_EMPTY_ALL);
  ASSERT_EQ(lines.size(), size_t(expectedLines + 1));  // the text ends in "\n"
  EXPECT_EQ(lines[0], "Quorin secure private point-to-point conversations");
  EXPECT_EQ(lines.back(), "");
  std::vector<int> next(kWorkers + 1, 0);
  long position = static_cast<long>(lines[0].length()) + 1;
  for (int n = 1; n < expectedLines; ++n) {
    const wxString& line = lines[n];
    int writer = -1;
    int index = -1;
    ASSERT_EQ(sscanf(line.utf8_str().data(), "writer %d line %d", &writer, &index), 2) << line;
    ASSERT_EQ(line, wxString::Format("writer %d line %d", writer, index));
    // Order is checked per writer only; lines of different writers may alternate in any way.
    ASSERT_EQ(index, next[writer]) << "writer " << writer << " out of order";
    ++next[writer];
    wxTextAttr style;
    ASSERT_TRUE(pane->GetStyle(position + 1, style));
    EXPECT_EQ(RgbOf(style.GetTextColour()), colours[writer]) << line;
    position += static_cast<long>(line.length()) + 1;
  }
  // Between messages the pane writes black again.
  EXPECT_EQ(RgbOf(pane->GetDefaultStyle().GetTextColour()), kBlack);
}

TEST_F(ConversationPaneTest, BytesThatAreNotUtf8AreShownAsLatin1) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  std::thread worker([&app] {
    // 0xE9 opens a three-byte UTF-8 sequence, but a plain "t" follows, so this message is not
    // valid UTF-8. The next one spells the same word in valid UTF-8, and both must show alike,
    // which needs the choice made per message.
    app.conversation << StreamClear << "\xE9t\xE9" << "\n" << StreamFlush;
    app.conversation << StreamClear << "\xC3\xA9t\xC3\xA9" << "\n" << StreamFlush;
  });
  worker.join();
  wxTextCtrl* pane = frame->ConversationPane();
  ASSERT_TRUE(PumpUntil([&] { return pane->GetNumberOfLines() >= 4; }));
  EXPECT_TRUE(pane->GetValue().EndsWith(wxString(L"\n\u00E9t\u00E9\n\u00E9t\u00E9\n")))
      << pane->GetValue();
}

}  // namespace
