// ShownText: bytes that came from elsewhere (a partner's message, a name it chose) made into text
// that is safe to show and to keep: valid UTF-8 that holds no character a terminal or a text
// control acts on.
//
// - Valid UTF-8 stays as it is (shortest forms only, no surrogates, nothing above U+10FFFF).
// - Every byte that is not part of a valid sequence becomes U+FFFD, so that one bad byte never
//   turns the rest of a line into another encoding.
// - Control characters (U+0000-U+001F, U+007F, U+0080-U+009F) become visible placeholders, as the
//   form says. A NUL can then no longer cut a text short, nor an ESC, CR or BEL act on a screen.
// - In a one-line name, so do the characters that show nothing or change the direction of the
//   text around them (Unicode's Default_Ignorable_Code_Point and Bidi_Control sets, and the
//   interlinear annotation marks U+FFF9-U+FFFB), and the line and paragraph separators
//   (U+2028, U+2029): no partner can make a name read backwards, pass for another one
//   ("Mal\u00ADlory" for "Mallory"), hide a character, or start a line of its own inside it.
// - Message lines keep the marks people write with (joiners, non-joiners, zero-width spaces,
//   direction marks, variation selectors, the tags of a subdivision flag), which reorder nothing
//   outside their run. What opens or closes an embedding, an override or an isolate becomes a
//   placeholder, so that a line cannot reorder the text outside itself, and so does every tag
//   character outside the short shape of a subdivision flag, so that no text hides behind one.
//
// Pure functions; any thread.
#ifndef QUORIN_SUPPORT_TEXT_SHOWN_TEXT_H
#define QUORIN_SUPPORT_TEXT_SHOWN_TEXT_H

#include <cstdint>

#include "support/text/vq_string.h"

enum class ShownTextForm {
  // Lines of a message: tab and line feed stay, a CR LF pair becomes a line feed; every other
  // C0 control and DEL becomes its picture (U+2400-U+241F, U+2421: NUL shows as U+2400), a C1
  // control, a character that opens or closes an embedding, override or isolate (U+202A-U+202E,
  // U+2066-U+2069), U+FEFF and each tag character (U+E0000-U+E007F) outside a subdivision flag
  // becomes U+FFFD, a line or paragraph separator a line feed. A subdivision flag is U+1F3F4,
  // two tag letters, one to four tag letters or digits (at most six tags) and CANCEL TAG. A line
  // that holds characters that show nothing and otherwise only blanks has each of them as U+FFFD.
  kLines,
  // A name on one line (a report, the log, the status bar): every control character, tab and line
  // feed included, every character that shows nothing or is a direction control, U+FFF9-U+FFFB
  // and both separators become '?'.
  kName,
};

// The shown form of bytes[0..length). Empty for length 0 and when memory runs out (only what is
// shown gets shorter).
vqString ShownText(const void* bytes, uint32_t length, ShownTextForm form);
vqString ShownText(const vqString& text, ShownTextForm form);

// A name to be saved (a received file's) so that it reads as its shown one-line form does: each
// character that form shows as '?' is `placeholder` instead, everything else stays byte for byte.
// Bytes that are not valid UTF-8 stay too (a sender's older code page; they hide nothing). Never
// longer than the name. Empty for length 0 and when memory runs out.
vqString NameWithHiddenCharactersReplaced(const void* bytes, uint32_t length, char placeholder);

#endif  // QUORIN_SUPPORT_TEXT_SHOWN_TEXT_H
