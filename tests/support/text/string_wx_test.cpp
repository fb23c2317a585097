// vqString from a wxString: UTF-8 bytes, format reset.
#include <gtest/gtest.h>
#include <wx/string.h>

#include <string>

#include "support/text/vq_string.h"

namespace {

TEST(VqStringWx, AssignsUtf8BytesAndResetsFormat) {
  vqString s;
  s.SetFormatMode(kFormatHex);
  s = "old content that is longer";
  // Hex is set again right before the wxString assignment, so the decimal mode checked below must
  // come from that assignment, not from the earlier text one.
  s.SetFormatMode(kFormatHex);
  // The accented letter takes two bytes and the euro sign three.
  s = wxString::FromUTF8("caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(std::string(s.c_str(), s.Length()), "caf\xC3\xA9 \xE2\x82\xAC");
  EXPECT_EQ(s.FormatMode(), kFormatDecimal);
  s = wxString();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_STREQ(s.c_str(), "");
  s = wxString(wxT("plain"));
  EXPECT_EQ(s, "plain");
}

}  // namespace
