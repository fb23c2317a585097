// ShownText: bytes that came from elsewhere (a partner's message, a name it chose) made into text
// that is safe to show and to keep: valid UTF-8 that holds no character a terminal or a text
// control acts on.
//
// - Valid UTF-8 stays as it is (shortest forms only, no surrogates, nothing above U+10FFFF).
// - Every byte that is not part of a valid sequence becomes U+FFFD, so that one bad byte never
//   turns the rest of a line into another encoding.
// - Control characters (U+0000-U+001F, U+007F, U+0080-U+009F) become visible placeholders, as the
//   form says. A NUL can then no longer cut a text short, nor an ESC, CR or BEL act on a screen.
// - So do the characters that change the direction of the text around them or show nothing
//   (U+061C, U+200B-U+200F, U+202A-U+202E, U+2060, U+2066-U+2069, U+FEFF), and the line and
//   paragraph separators (U+2028, U+2029): no partner can make a name read backwards, hide a
//   character, or start a line of its own inside one.
//
// Pure functions; any thread.
#ifndef QUORIN_SUPPORT_TEXT_SHOWN_TEXT_H
#define QUORIN_SUPPORT_TEXT_SHOWN_TEXT_H

#include <cstdint>

#include "support/text/vq_string.h"

enum class ShownTextForm {
  // Lines of a message: tab and line feed stay, a CR LF pair becomes a line feed; every other
  // C0 control and DEL becomes its picture (U+2400-U+241F, U+2421: NUL shows as U+2400), a C1
  // control and a direction or invisible character becomes U+FFFD, a line or paragraph separator
  // a line feed.
  kLines,
  // A name on one line (a report, the log, the status bar): every control character, tab and line
  // feed included, every direction or invisible character and both separators become '?'.
  kName,
};

// The shown form of bytes[0..length). Empty for length 0 and when memory runs out (only what is
// shown gets shorter).
vqString ShownText(const void* bytes, uint32_t length, ShownTextForm form);
vqString ShownText(const vqString& text, ShownTextForm form);

#endif  // QUORIN_SUPPORT_TEXT_SHOWN_TEXT_H
