/*
 * Builds the chat panel's echo text and typing-notice value from the arguments alone, with no
 * state kept between calls.
 */
#include "mainwindow/chat_line_text.h"

vqString EchoText(const vqString& screenName, const vqString& text) {
  vqString echo;
  echo << screenName << " Says>\n" << text << "\n\n";
  return echo;
}

uint32_t TypingNoticeValue(bool allowViewableKey, int keyCode, uint32_t unicodeKey) {
  if (!allowViewableKey) return kHiddenKeyValue;
  if (keyCode == kNoKeyCode) return unicodeKey;
  return static_cast<uint32_t>(keyCode);
}
