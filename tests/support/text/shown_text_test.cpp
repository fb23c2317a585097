// Bytes from elsewhere as shown text: valid UTF-8 kept, bad bytes as U+FFFD, controls as
// placeholders, in the two forms (message lines and one-line names).
#include "support/text/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Shown(const std::string& bytes, ShownTextForm form) {
  const vqString shown = ShownText(bytes.data(), static_cast<uint32_t>(bytes.size()), form);
  return std::string(shown.c_str(), shown.Length());
}

const std::string kFffd = "\xEF\xBF\xBD";

struct ShownCase {
  const char* what;
  std::string in;
  std::string lines;  // ShownTextForm::kLines
  std::string name;   // ShownTextForm::kName
};

TEST(ShownTextTest, PartnerBytesBecomeTextInBothForms) {
  const ShownCase cases[] = {
      {"empty", "", "", ""},
      {"plain", "hello, world", "hello, world", "hello, world"},
      {"tab and line feed", "a\tb\nc", "a\tb\nc", "a?b?c"},
      {"CR LF line end", "one\r\ntwo\r\n", "one\ntwo\n", "one??two??"},
      {"lone CR", "abc\rxyz", "abc\xE2\x90\x8Dxyz", "abc?xyz"},
      {"NUL keeps the rest", std::string("A\0B", 3), "A\xE2\x90\x80" "B", "A?B"},
      {"ESC sequence", "\x1B[2J\x1B]0;t\x07", "\xE2\x90\x9B[2J\xE2\x90\x9B]0;t\xE2\x90\x87",
       "?[2J?]0;t?"},
      {"DEL", "x\x7Fy", "x\xE2\x90\xA1y", "x?y"},
      {"C1 control (CSI)", "a\xC2\x9B" "1m", "a" + kFffd + "1m", "a?1m"},
      {"UTF-8 kept", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80",
       "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80", "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"one bad byte among valid text", "caf\xE9 \xC3\xA9t\xC3\xA9",
       "caf" + kFffd + " \xC3\xA9t\xC3\xA9", "caf" + kFffd + " \xC3\xA9t\xC3\xA9"},
      {"lone continuation", "\x80x", kFffd + "x", kFffd + "x"},
      {"cut sequence at the end", "ab\xE2\x82", "ab" + kFffd + kFffd, "ab" + kFffd + kFffd},
      {"cut sequence before ASCII", "\xE2\x82" "A", kFffd + kFffd + "A", kFffd + kFffd + "A"},
      {"overlong slash", "\xC0\xAF", kFffd + kFffd, kFffd + kFffd},
      {"overlong three bytes", "\xE0\x80\xAF", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},
      {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd,
       kFffd + kFffd + kFffd + kFffd},
      {"F5 and FF", "\xF5\xFF", kFffd + kFffd, kFffd + kFffd},
      {"last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(Shown(c.in, ShownTextForm::kLines), c.lines) << c.what;
    EXPECT_EQ(Shown(c.in, ShownTextForm::kName), c.name) << c.what;
  }
}

// Characters that show nothing themselves but turn or hide the text around them: in lines each
// becomes the replacement character (as a C1 control does), the line and paragraph separators
// line ends; in names each is '?'.
TEST(ShownTextTest, DirectionAndInvisibleCharactersShowAsPlaceholders) {
  const char* const kHidden[] = {
      "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",  // U+202A-202E
      "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",  // U+2066-2069
      "\xE2\x80\x8E", "\xE2\x80\x8F", "\xD8\x9C",                          // U+200E, U+200F, U+061C
      "\xE2\x80\x8B", "\xE2\x80\x8C", "\xE2\x80\x8D", "\xE2\x81\xA0",  // U+200B-200D, U+2060
      "\xEF\xBB\xBF",                                                 // U+FEFF
  };
  for (const char* hidden : kHidden) {
    const std::string in = std::string("a") + hidden + "b";
    EXPECT_EQ(Shown(in, ShownTextForm::kLines), "a" + kFffd + "b") << in;
    EXPECT_EQ(Shown(in, ShownTextForm::kName), "a?b") << in;
  }
  const ShownCase cases[] = {
      {"right-to-left override before a suffix", "photo\xE2\x80\xAEgpj.exe",
       "photo" + kFffd + "gpj.exe", "photo?gpj.exe"},
      {"line separator", "bob\xE2\x80\xA8[12:00] alice: hi", "bob\n[12:00] alice: hi",
       "bob?[12:00] alice: hi"},
      {"paragraph separator", "one\xE2\x80\xA9two", "one\ntwo", "one?two"},
      {"neighbours stay", "\xE2\x80\x90\xE2\x80\xB0\xE2\x81\xA5\xEF\xBB\xBE",
       "\xE2\x80\x90\xE2\x80\xB0\xE2\x81\xA5\xEF\xBB\xBE",
       "\xE2\x80\x90\xE2\x80\xB0\xE2\x81\xA5\xEF\xBB\xBE"},
      {"right-to-left letters stay", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(Shown(c.in, ShownTextForm::kLines), c.lines) << c.what;
    EXPECT_EQ(Shown(c.in, ShownTextForm::kName), c.name) << c.what;
  }
}

// Every C0 control but tab and line feed has a picture of its own in lines.
TEST(ShownTextTest, EachControlHasItsPicture) {
  for (unsigned code = 0; code < 0x20; ++code) {
    if (code == '\t' || code == '\n') continue;
    const std::string in(1, static_cast<char>(code));
    std::string picture = "\xE2\x90";
    picture += static_cast<char>(0x80 + code);
    EXPECT_EQ(Shown(in, ShownTextForm::kLines), picture) << code;
  }
}

// Whatever the bytes, the result is valid UTF-8 without a NUL, and valid text round-trips.
TEST(ShownTextTest, EveryResultIsValidTextThatShowsAgainAsItIs) {
  uint32_t state = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string in(static_cast<size_t>(round % 40), '\0');
    for (char& byte : in) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<char>(state >> 24);
    }
    for (ShownTextForm form : {ShownTextForm::kLines, ShownTextForm::kName}) {
      const std::string once = Shown(in, form);
      EXPECT_EQ(once.find('\0'), std::string::npos);
      EXPECT_EQ(Shown(once, form), once);
    }
  }
}

TEST(ShownTextTest, AStringShowsAsItsBytes) {
  vqString text;
  ASSERT_EQ(text.Append("a\x1B" "b", 3), 3u);
  const vqString shown = ShownText(text, ShownTextForm::kName);
  EXPECT_STREQ(shown.c_str(), "a?b");
  EXPECT_TRUE(ShownText(nullptr, 5, ShownTextForm::kLines).IsEmpty());
}

}  // namespace
