/*
 * Pins down text conversion in both directions between raw bytes and wxString. Each case in the
 * table goes through the pointer-and-length overload, the vqString overload and ToolkitUtf8, and
 * the three must agree on the same shown text.
 */
#include "windows_common/toolkit_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ToolkitTextTest, Utf8IsDecodedAndOtherBytesAreShownAsLatin1) {
  const struct {
    std::string bytes;
    wxString shown;
  } cases[] = {
      {"", wxString()},
      {"plain", wxString("plain")},
      {"\xC3\xA9t\xC3\xA9", wxString::FromUTF8("\xC3\xA9t\xC3\xA9")},  // UTF-8 "été"
      {"\xE9t\xE9", wxString(L"\u00E9t\u00E9")},                       // Latin-1 "été"
      {"ok \xC3", wxString(L"ok \u00C3")},                           // cut inside a character
      {"\xFF\x80\xA0", wxString(L"\u00FF\u0080\u00A0")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToolkitText(c.bytes.data(), c.bytes.size()), c.shown) << c.bytes;
    // This overload gets its bytes through c_str(), so a case with a zero byte inside would be cut
    // short here and fail.
    EXPECT_EQ(ToolkitText(vqString(c.bytes.c_str())), c.shown) << c.bytes;
    // The same text as UTF-8, without a toolkit string on the way.
    EXPECT_EQ(ToolkitUtf8(c.bytes), TextBytes(c.shown)) << c.bytes;
  }
  // The cast names the const char* overload; a null pointer must give an empty string.
  EXPECT_EQ(ToolkitText(static_cast<const char*>(nullptr)), wxString());
}

TEST(ToolkitTextTest, BytesOfAToolkitStringAreUtf8) {
  EXPECT_EQ(TextBytes(wxString(L"\u00E9t\u00E9")), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(TextBytes(wxString(L"\u0436")), "\xD0\xB6");
  EXPECT_EQ(TextBytes(wxString()), "");
  const std::string utf8 = "Bob Says>\n\xE2\x82\xAC\n\n";
  EXPECT_EQ(TextBytes(ToolkitText(utf8.data(), utf8.size())), utf8);
}

}  // namespace
