/*
 * Checks the text a chat line becomes on its way out: the line sent, the echo in the sender's own
 * conversation, and the number a typing notice carries.
 */
#include "mainwindow/chat_line_text.h"

#include <gtest/gtest.h>

#include <string>

#include "sessions/chat/chat_senders.h"

namespace {

// Only the last line feed is cut, so "hi\n\n" keeps one and a line feed inside the text stays.
TEST(ChatLineTextTest, TheLineToSendLosesOneLineFeedAtItsEndOnly) {
  const struct {
    const char* input;
    const char* line;
  } cases[] = {
      {"", ""}, {"\n", ""}, {"hi", "hi"}, {"hi\n", "hi"}, {"hi\n\n", "hi\n"}, {"a\nb", "a\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(std::string(ChatLineToSend(vqString(c.input)).c_str()), c.line);
  }
}

TEST(ChatLineTextTest, TheEchoIsTheNameLineTheTextAndAnEmptyLine) {
  EXPECT_EQ(std::string(EchoText(vqString("Bob"), vqString("hi")).c_str()), "Bob Says>\nhi\n\n");
  EXPECT_EQ(std::string(EchoText(vqString("Bob"), vqString("a\nb")).c_str()),
            "Bob Says>\na\nb\n\n");
}

TEST(ChatLineTextTest, ATypingNoticeCarriesTheKeyOnlyWhenKeysMayBeShown) {
  // When the key code is kNoKeyCode the value comes from the Unicode key, as 0x0436 shows. With
  // keys hidden, both kinds of key give 0xFFFFFFFF, so the notice does not tell which was pressed.
  const struct {
    const char* name;
    bool allow;
    int keyCode;
    uint32_t unicodeKey;
    uint32_t value;
  } cases[] = {
      {"a", true, 'a', 'a', 97},
      {"Backspace", true, 8, 8, 8},
      {"Enter", true, 13, 13, 13},
      {"e acute (Latin-1)", true, 233, 233, 233},
      {"zhe (outside Latin-1)", true, kNoKeyCode, 0x0436, 0x0436},
      {"a hidden", false, 'a', 'a', 0xFFFFFFFF},
      {"zhe hidden", false, kNoKeyCode, 0x0436, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TypingNoticeValue(c.allow, c.keyCode, c.unicodeKey), c.value);
  }
}

}  // namespace
