#include "windows_common/toolkit_text.h"

#include <wx/strconv.h>

#include <cstring>
#include <string>

wxString ToolkitText(const char* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return wxString();
  // FromUTF8 gives an empty string for bytes that are not UTF-8.
  wxString text = wxString::FromUTF8(bytes, length);
  if (text.empty()) text = wxString(bytes, wxConvISO8859_1, length);
  return text;
}

wxString ToolkitText(const char* text) {
  return text == nullptr ? wxString() : ToolkitText(text, std::strlen(text));
}

wxString ToolkitText(const vqString& text) { return ToolkitText(text.c_str(), text.Length()); }

std::string TextBytes(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

std::string ToolkitUtf8(std::string bytes) {
  // The converter FromUTF8 uses, asked only to count: it refuses what FromUTF8 refuses.
  if (bytes.empty() ||
      wxMBConvUTF8().ToWChar(nullptr, 0, bytes.data(), bytes.size()) != wxCONV_FAILED) {
    return bytes;
  }
  return TextBytes(ToolkitText(bytes.data(), bytes.size()));
}
