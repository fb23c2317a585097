// The conversation pane's bound: a flood of lines from the partner drops the oldest lines behind
// one notice line, keeps the newest ones whole, in order and in their colours; Save writes what
// the pane holds; the memory levels off under a flood, and View > Clear gives it back.
#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/tokenzr.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "mainwindow/conversation_text_ctrl.h"
#include "mainwindow/font_codes.h"
#include "mainwindow/frame_ids.h"
#include "mainwindow/main_frame.h"
#include "support/platform/freed_memory.h"
#include "tests/common/gui_test.h"
#include "windows_common/toolkit_text.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORIN_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

using ConversationBoundTest = GuiTest;

constexpr Rgb kPartner{0, 0, 220};

// True once the pane holds `part` and has shown everything written to it.
bool Shows(ConversationTextCtrl* pane, const std::string& part) {
  return !pane->HasWaitingText() && TextBytes(pane->HeldText()).find(part) != std::string::npos;
}

// What a partner's message looks like in the pane: its number, then `body`.
std::string Message(int number, const std::string& body) {
  return "bob Says>\n" + std::to_string(number) + " " + body + "\n\n";
}

// The partner's messages 0..count-1, sent from a worker as the receive thread sends them.
void Flood(AppGlobals& app, int count, const std::string& body) {
  std::thread partner([&] {
    app.conversation.SetTextColour(kPartner);
    for (int i = 0; i < count; ++i) {
      app.conversation << StreamClear << Message(i, body).c_str() << StreamFlush;
    }
  });
  partner.join();
}

// The numbers of the messages whose text lines the pane holds, in order; fails on a line that is
// no line of a message.
std::vector<int> MessageNumbers(const wxArrayString& lines, size_t from, const std::string& body) {
  std::vector<int> numbers;
  for (size_t i = from; i < lines.size(); ++i) {
    const std::string line = TextBytes(lines[i]);
    if (line.empty() || line == "bob Says>") continue;
    const size_t blank = line.find(' ');
    EXPECT_NE(blank, std::string::npos) << line;
    if (blank == std::string::npos) continue;
    EXPECT_EQ(line.substr(blank + 1), body) << "a line cut: " << line.substr(0, 40);
    numbers.push_back(std::stoi(line.substr(0, blank)));
  }
  return numbers;
}

TEST_F(ConversationBoundTest, AFloodDropsTheOldestLinesBehindOneNotice) {
  struct Case {
    const char* what;
    size_t keptBytes;
    size_t keptLines;
    std::string body;
    int messages;
  };
  const std::string wide = "\xF0\x9F\x98\x80\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // emoji, Persian
  const Case cases[] = {
      {"bytes of plain text", 10 * 1024, 100000, std::string(1000, 'x'), 100},
      {"bytes of wide characters", 10 * 1024, 100000, [&] {
         std::string body;
         for (int i = 0; i < 80; ++i) body += wide;
         return body;
       }(), 100},
      {"lines", size_t{1} << 20, 40, "short", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainFrame* frame = OpenScratchFrame();
    ConversationTextCtrl* pane = frame->ConversationPane();
    pane->SetBounds(c.keptBytes, c.keptLines);
    Flood(frame->App(), c.messages, c.body);
    const std::string last = std::to_string(c.messages - 1) + " " + c.body + "\n\n";
    ASSERT_TRUE(PumpUntil([&] { return Shows(pane, last); }));

    const std::string text = TextBytes(pane->HeldText());
    EXPECT_LE(text.size(), c.keptBytes);
    const wxArrayString lines = wxStringTokenize(pane->HeldText(), "\n", wxTOKEN_RET_EMPTY_ALL);
    EXPECT_LE(lines.size() - 1, c.keptLines);
    // One notice, first, then whole messages; the welcome banner has gone with the oldest.
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(TextBytes(lines[0]), ConversationTextCtrl::kEarlierLinesNotice);
    EXPECT_EQ(TextBytes(lines[1]), "bob Says>");
    EXPECT_EQ(text.find(ConversationTextCtrl::kEarlierLinesNotice, 1), std::string::npos);
    EXPECT_EQ(text.find("secure private point-to-point"), std::string::npos);
    // The newest messages are all there, whole and in order, and as much was kept as the bound
    // allows less a sixteenth, less one message.
    const std::vector<int> numbers = MessageNumbers(lines, 1, c.body);
    ASSERT_FALSE(numbers.empty());
    for (size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_EQ(numbers[i], c.messages - static_cast<int>(numbers.size() - i));
    }
    const size_t message = Message(0, c.body).size();
    EXPECT_GE(text.size() + message + c.keptBytes / 16,
              std::min(c.keptBytes, message * c.messages));
    // Still the partner's colour.
    wxTextAttr style;
    ASSERT_TRUE(pane->GetStyle(pane->GetLastPosition() - 3, style));
    EXPECT_EQ(RgbOf(style.GetTextColour()), kPartner);
    CloseFrame(frame);
  }
}

// Save writes what the pane holds, the notice first; after View > Clear the pane starts afresh.
TEST_F(ConversationBoundTest, SaveWritesWhatThePaneHoldsAndClearStartsAfresh) {
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  ConversationTextCtrl* pane = frame->ConversationPane();
  pane->SetBounds(4 * 1024, 100000);
  const std::string body(500, 'y');
  Flood(app, 40, body);
  ASSERT_TRUE(PumpUntil([&] { return Shows(pane, "39 " + body); }));
  // A file named before: Save writes without asking.
  const std::string saved = Scratch().File("session.txt");
  app.saveFileName = saved.c_str();
  app.saveFilePath = saved.c_str();
  ASSERT_TRUE(SendCommand(frame, ID_SAVE_SESSION));
  const std::string text = ReadWhole(saved);
  EXPECT_EQ(text, TextBytes(pane->HeldText()));
  EXPECT_EQ(text.rfind(ConversationTextCtrl::kEarlierLinesNotice, 0), 0u);
  pane->ShowPosition(0);
  SaveScreenshot(frame, "conversation_earlier_lines_left");

  ASSERT_TRUE(SendCommand(frame, ID_CLEAR));
  EXPECT_TRUE(pane->IsEmpty());
  Flood(app, 3, body);
  ASSERT_TRUE(PumpUntil([&] { return Shows(pane, "2 " + body); }));
  EXPECT_EQ(TextBytes(pane->HeldText()), Message(0, body) + Message(1, body) + Message(2, body));
}

// Memory under a flood of 1 KiB lines three times the bound (the real one is 32 MiB; 8 MiB keeps
// the test short): it levels off near the bound, and View > Clear gives it back. The figures are
// recorded (the benchmark measures the real bound).
TEST_F(ConversationBoundTest, MemoryLevelsOffUnderAFloodAndClearGivesItBack) {
#ifdef QUORIN_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer keeps freed memory aside for a while: the memory the "
                  "process holds then tells nothing of the pane's";
#endif
  constexpr size_t kBound = size_t{8} << 20;
  constexpr int kLines = 24000;
  constexpr int64_t kMiB = 1 << 20;
  MainFrame* frame = OpenScratchFrame();
  AppGlobals& app = frame->App();
  frame->ConversationPane()->SetBounds(kBound, ConversationTextCtrl::kKeptLines);
  PumpFor(200);
  const int64_t start = ResidentMemoryBytes();
  const std::string body(1000, 'z');
  for (int i = 0; i < kLines; ++i) {
    // From the GUI thread the line is shown at once, as the receive thread's would be at the
    // next turn of the event loop.
    app.conversation << StreamClear << Message(i, body).c_str() << StreamFlush;
    if (i % 500 == 0) PumpFor(0);
  }
  PumpFor(200);
  const int64_t flooded = ResidentMemoryBytes();
  RecordProperty("resident_MiB_before", static_cast<int>(start / kMiB));
  RecordProperty("resident_MiB_after_flood", static_cast<int>(flooded / kMiB));
  // The pane holds at most 8 MiB of text: about one and a half times that in the toolkit.
  EXPECT_LT(flooded - start, 20 * kMiB) << "grew " << (flooded - start) / kMiB << " MiB";

  ASSERT_TRUE(SendCommand(frame, ID_CLEAR));
  const bool back = PumpUntil([&] { return ResidentMemoryBytes() - start < 6 * kMiB; }, 20000);
  const int64_t cleared = ResidentMemoryBytes();
  RecordProperty("resident_MiB_after_clear", static_cast<int>(cleared / kMiB));
  EXPECT_TRUE(back) << "after Clear still " << (cleared - start) / kMiB << " MiB above the start";
}

}  // namespace
