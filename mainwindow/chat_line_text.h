// The texts the chat panel makes around what it sends: the echo of a sent chat line and the value
// of a typing notice. Plain functions, without the toolkit, so the decisions are tested headless.
//
// Thread safety: any thread (pure functions).
#pragma once

#include <cstdint>

#include "support/text/vq_string.h"

// The value of a typing notice whose sender does not show its keys.
inline constexpr uint32_t kHiddenKeyValue = 0xFFFFFFFF;
// The toolkit's key code for a character it has no code of its own for (outside Latin-1).
inline constexpr int kNoKeyCode = 0;

// The conversation's echo of a chat line `text` sent under `screenName`: the name and " Says>" on
// one line, the text on the next, then one empty line ("Bob Says>\nhi\n\n").
vqString EchoText(const vqString& screenName, const vqString& text);

// The value a typing notice carries for one typed character: with `allowViewableKey` the key
// code, or the Unicode character when the key code is kNoKeyCode (a character outside Latin-1);
// without it kHiddenKeyValue.
uint32_t TypingNoticeValue(bool allowViewableKey, int keyCode, uint32_t unicodeKey);
