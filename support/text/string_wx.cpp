// vqString from a wxString: kept apart so the support library builds without wxWidgets; only
// quorin_text_wx (wx base) carries it.
#include <wx/string.h>

#include "support/text/vq_string.h"

vqString& vqString::operator=(const wxString& text) {
  // Texts cross between the windows and the library as UTF-8 bytes.
  const wxScopedCharBuffer utf8 = text.utf8_str();
  InitFormat();
  if (utf8.length() == 0) {
    Reset(false);
  } else if (Assign(utf8.data(), static_cast<uint32_t>(utf8.length())) == 0) {
    Reset(false);  // cannot report: emptied rather than left holding its old text
  }
  return *this;
}
