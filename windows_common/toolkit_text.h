// Texts between the program's bytes and the toolkit's strings.
//
// The program keeps every text as bytes, UTF-8 towards the windows. A partner's text and names
// arrive here already as valid UTF-8 (support/text/shown_text.h: a bad byte is U+FFFD there).
// Other bytes that are not valid UTF-8 (an old configuration, a file name on disk) are shown as
// Latin-1, one character per byte, so that nothing a user wrote is ever shown blank.
//
// Thread safety: any thread (the results are local copies).
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <string>

#include "support/text/vq_string.h"

// The text of `length` bytes: UTF-8 when they are valid UTF-8, else Latin-1.
wxString ToolkitText(const char* bytes, size_t length);
// The same for a NUL-terminated text; null gives an empty string.
wxString ToolkitText(const char* text);
wxString ToolkitText(const vqString& text);
// The UTF-8 bytes of a toolkit string.
std::string TextBytes(const wxString& text);
// `bytes` as the UTF-8 the toolkit shows for them: as they are when they are valid UTF-8, else
// read as Latin-1 (the text ToolkitText gives, in UTF-8). Cheaper than a round trip through a
// toolkit string when the bytes are valid.
std::string ToolkitUtf8(std::string bytes);
