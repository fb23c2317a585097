// Bytes from elsewhere as shown text: valid UTF-8 kept, bad bytes as U+FFFD, controls as
// placeholders, in the two forms (message lines and one-line names).
#include "support/text/shown_text.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

std::string Shown(const std::string& bytes, ShownTextForm form) {
  const vqString shown = ShownText(bytes.data(), static_cast<uint32_t>(bytes.size()), form);
  return std::string(shown.c_str(), shown.Length());
}

const std::string kFffd = "\xEF\xBF\xBD";

// The UTF-8 form of `code` (U+0080 and above).
std::string Utf8(uint32_t code) {
  std::string out;
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
  return out;
}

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

// Characters that reorder the text around them (embeddings, overrides, isolates and their ends)
// and the byte order mark: in lines each becomes the replacement character (as a C1 control
// does), the line and paragraph separators line ends; in names each is '?'.
TEST(ShownTextTest, ReorderingCharactersShowAsPlaceholders) {
  const char* const kReordering[] = {
      "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC", "\xE2\x80\xAD", "\xE2\x80\xAE",  // U+202A-202E
      "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8", "\xE2\x81\xA9",  // U+2066-2069
      "\xEF\xBB\xBF",                                                 // U+FEFF
  };
  for (const char* reordering : kReordering) {
    const std::string in = std::string("a") + reordering + "b";
    EXPECT_EQ(Shown(in, ShownTextForm::kLines), "a" + kFffd + "b") << in;
    EXPECT_EQ(Shown(in, ShownTextForm::kName), "a?b") << in;
  }
  const ShownCase cases[] = {
      {"right-to-left override before a suffix", "photo\xE2\x80\xAEgpj.exe",
       "photo" + kFffd + "gpj.exe", "photo?gpj.exe"},
      {"an isolate left open cannot reach past its line",
       "\xE2\x81\xA7\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123",
       kFffd + "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123", "?\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123"},
      {"line separator", "bob\xE2\x80\xA8[12:00] alice: hi", "bob\n[12:00] alice: hi",
       "bob?[12:00] alice: hi"},
      {"paragraph separator", "one\xE2\x80\xA9two", "one\ntwo", "one?two"},
      // U+2065 is unassigned, and kept back for characters that will show nothing.
      {"neighbours stay", "\xE2\x80\x90\xE2\x80\xB0\xE2\x81\xA5\xEF\xBB\xBE",
       "\xE2\x80\x90\xE2\x80\xB0\xE2\x81\xA5\xEF\xBB\xBE",
       "\xE2\x80\x90\xE2\x80\xB0?\xEF\xBB\xBE"},
      {"right-to-left letters stay", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      // Tag characters spell a subdivision flag after U+1F3F4 WAVING BLACK FLAG; anywhere else
      // they are hidden text.
      {"tag characters after a letter", "hi\xF3\xA0\x81\x81\xF3\xA0\x81\x82",
       "hi" + kFffd + kFffd, "hi??"},
      {"tag characters after another emoji", "\xF0\x9F\x98\x80\xF3\xA0\x81\xA7\xF3\xA0\x81\xBF",
       "\xF0\x9F\x98\x80" + kFffd + kFffd, "\xF0\x9F\x98\x80??"},
      {"tag characters after a flag's cancel tag",
       "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xB3\xF3\xA0\x81\xA3"
       "\xF3\xA0\x81\xB4\xF3\xA0\x81\xBF\xF3\xA0\x81\x81",
       "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xB3\xF3\xA0\x81\xA3"
       "\xF3\xA0\x81\xB4\xF3\xA0\x81\xBF" + kFffd,
       "\xF0\x9F\x8F\xB4???????"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(Shown(c.in, ShownTextForm::kLines), c.lines) << c.what;
    EXPECT_EQ(Shown(c.in, ShownTextForm::kName), c.name) << c.what;
  }
}

// What people write every day with marks that show nothing themselves: joined emoji, joiners and
// non-joiners inside words, zero-width spaces between Thai words, direction marks that place
// punctuation and numbers. None of them can reorder text outside its own run, so message lines
// keep them byte for byte; a one-line name still shows each as '?'.
TEST(ShownTextTest, WritingMarksInMessageLinesArriveAsWritten) {
  struct WrittenCase {
    const char* what;
    std::string in;
    std::string name;
  };
  const std::string kZwj = "\xE2\x80\x8D";
  const std::string kWoman = "\xF0\x9F\x91\xA9", kMan = "\xF0\x9F\x91\xA8";
  const std::string kGirl = "\xF0\x9F\x91\xA7", kBoy = "\xF0\x9F\x91\xA6";
  const std::string kLaptop = "\xF0\x9F\x92\xBB";
  const std::string kWhiteFlag = "\xF0\x9F\x8F\xB3", kRainbow = "\xF0\x9F\x8C\x88";
  const std::string kVs16 = "\xEF\xB8\x8F";
  const std::string kBlackFlag = "\xF0\x9F\x8F\xB4";
  // TAG LATIN SMALL LETTER G, B, S, C, T and CANCEL TAG: the flag of Scotland.
  const std::string kScotlandTags =
      "\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xB3\xF3\xA0\x81\xA3\xF3\xA0\x81\xB4"
      "\xF3\xA0\x81\xBF";
  const WrittenCase cases[] = {
      {"woman technologist", kWoman + kZwj + kLaptop, kWoman + "?" + kLaptop},
      {"rainbow flag", kWhiteFlag + kVs16 + kZwj + kRainbow, kWhiteFlag + "??" + kRainbow},
      {"family", kMan + kZwj + kWoman + kZwj + kGirl + kZwj + kBoy,
       kMan + "?" + kWoman + "?" + kGirl + "?" + kBoy},
      {"red heart", "\xE2\x9D\xA4" + kVs16, "\xE2\x9D\xA4?"},
      {"flag of Scotland", kBlackFlag + kScotlandTags, kBlackFlag + "??????"},
      // Persian "mi-khaham" (I want): ZERO WIDTH NON-JOINER after the prefix.
      {"Persian with a non-joiner",
       "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85",
       "\xD9\x85\xDB\x8C?\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85"},
      // Devanagari KA, VIRAMA, ZERO WIDTH JOINER, SSA: the half form of KA.
      {"Devanagari with a joiner", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7",
       "\xE0\xA4\x95\xE0\xA5\x8D?\xE0\xA4\xB7"},
      // Thai "sawatdi" and "khrap", their word break a ZERO WIDTH SPACE.
      {"Thai with a zero-width space",
       "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5\xE2\x80\x8B"
       "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A",
       "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5?"
       "\xE0\xB8\x84\xE0\xB8\xA3\xE0\xB8\xB1\xE0\xB8\x9A"},
      {"Hebrew with a right-to-left mark before the exclamation mark",
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xE2\x80\x8F!", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D?!"},
      {"a left-to-right mark after a number", "\xD7\x91-5\xE2\x80\x8E%",
       "\xD7\x91-5?%"},
      {"Arabic letter mark before a minus sign",
       "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xAF\xD8\xAF \xD8\x9C-5",
       "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xAF\xD8\xAF ?-5"},
      {"word joiner", "no\xE2\x81\xA0" "break", "no?break"},
      // An ideographic variation of U+845B and a Mongolian free variation selector.
      {"ideographic variation selector", "\xE8\x91\x9B\xF3\xA0\x84\x80", "\xE8\x91\x9B?"},
      {"Mongolian variation selector", "\xE1\xA0\xA0\xE1\xA0\x8B", "\xE1\xA0\xA0?"},
      {"marks on two lines", kWoman + kZwj + kLaptop + "\n\xD7\x91\xE2\x80\x8F!",
       kWoman + "?" + kLaptop + "?\xD7\x91?!"},
  };
  for (const WrittenCase& c : cases) {
    EXPECT_EQ(Shown(c.in, ShownTextForm::kLines), c.in) << c.what;
    EXPECT_EQ(Shown(c.in, ShownTextForm::kName), c.name) << c.what;
  }
}

// The tag characters (U+E0000-U+E007F) of `ascii`: TAG LATIN SMALL LETTER G for 'g' ...
std::string Tags(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += Utf8(0xE0000 + static_cast<unsigned char>(c));
  return out;
}

// Tag characters draw as nothing: a line keeps them only in the shape of a subdivision flag,
// U+1F3F4, two tag letters (the region), one to four tag letters or digits, CANCEL TAG. Every
// other tag character, U+E0001 LANGUAGE TAG included, shows as U+FFFD, one for each, so that no
// text hides behind a flag; the flag itself stays.
TEST(ShownTextTest, TagsStayOnlyInTheShapeOfASubdivisionFlag) {
  const std::string kFlag = "\xF0\x9F\x8F\xB4";
  const std::string kCancel = Utf8(0xE007F);
  auto fffd = [](size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += kFffd;
    return out;
  };
  const std::string kSentence = "send the key to mallory tonight!";  // 32 characters
  ASSERT_EQ(kSentence.size(), 32u);
  struct TagCase {
    const char* what;
    std::string in;
    std::string lines;
  };
  const TagCase cases[] = {
      {"England", kFlag + Tags("gbeng") + kCancel, kFlag + Tags("gbeng") + kCancel},
      {"Scotland", kFlag + Tags("gbsct") + kCancel, kFlag + Tags("gbsct") + kCancel},
      {"Wales, in a line", "go " + kFlag + Tags("gbwls") + kCancel + "!",
       "go " + kFlag + Tags("gbwls") + kCancel + "!"},
      {"two flags in a row", kFlag + Tags("gbeng") + kCancel + kFlag + Tags("gbwls") + kCancel,
       kFlag + Tags("gbeng") + kCancel + kFlag + Tags("gbwls") + kCancel},
      {"the shortest and the longest id",
       kFlag + Tags("fr1") + kCancel + kFlag + Tags("usca12") + kCancel,
       kFlag + Tags("fr1") + kCancel + kFlag + Tags("usca12") + kCancel},
      {"a flag alone", kFlag + " ok", kFlag + " ok"},
      {"a sentence of 32 tags behind a flag", kFlag + Tags(kSentence) + kCancel,
       kFlag + fffd(33)},
      {"the sentence with no cancel tag", kFlag + Tags(kSentence) + "x", kFlag + fffd(32) + "x"},
      {"seven tags", kFlag + Tags("gbengxx") + kCancel, kFlag + fffd(8)},
      {"a flag's tags with no cancel tag", kFlag + Tags("gbsct") + "x", kFlag + fffd(5) + "x"},
      {"a flag's tags at the end", kFlag + Tags("gbsct"), kFlag + fffd(5)},
      {"a cancel tag alone", kFlag + kCancel, kFlag + fffd(1)},
      {"one tag", kFlag + Tags("g") + kCancel, kFlag + fffd(2)},
      {"two tags", kFlag + Tags("gb") + kCancel, kFlag + fffd(3)},
      {"capital tag letters", kFlag + Tags("GBSCT") + kCancel, kFlag + fffd(6)},
      {"a digit in the region", kFlag + Tags("g1sct") + kCancel, kFlag + fffd(6)},
      {"a tag space", kFlag + Tags("gb sc") + kCancel, kFlag + fffd(6)},
      {"the language tag in a flag", kFlag + Utf8(0xE0001) + Tags("gbsct") + kCancel,
       kFlag + fffd(7)},
      {"the language tag after a letter", "hi" + Utf8(0xE0001) + Tags("en"), "hi" + fffd(3)},
      {"the language tag alone on a line", Utf8(0xE0001), fffd(1)},
      {"unassigned tags", "a" + Utf8(0xE0000) + Utf8(0xE0002) + Utf8(0xE001F), "a" + fffd(3)},
      {"a flag's tags after another emoji", "\xF0\x9F\x98\x80" + Tags("gbsct") + kCancel,
       "\xF0\x9F\x98\x80" + fffd(6)},
      {"a bad byte inside", kFlag + Tags("gb") + "\xFF" + Tags("sct") + kCancel,
       kFlag + fffd(6) + kFffd},
  };
  for (const TagCase& c : cases) {
    EXPECT_EQ(Shown(c.in, ShownTextForm::kLines), c.lines) << c.what;
    // A name shows each tag as '?', flag or not.
    const std::string name = Shown(c.in, ShownTextForm::kName);
    EXPECT_EQ(name.find("\xF3\xA0"), std::string::npos) << c.what;
  }
}

// A line that holds only characters that show nothing (blanks aside) would show an empty line:
// each such character is shown as the replacement character instead, so that the reader sees
// something was said. An empty line, or one of blanks, stays as it is.
TEST(ShownTextTest, ALineOfNothingVisibleShowsPlaceholders) {
  const ShownCase cases[] = {
      {"a zero-width space", "\xE2\x80\x8B", kFffd, "?"},
      {"joiners", "\xE2\x80\x8D\xE2\x80\x8C", kFffd + kFffd, "??"},
      {"a Hangul filler", "\xE3\x85\xA4", kFffd, "?"},
      {"a soft hyphen", "\xC2\xAD", kFffd, "?"},
      {"a variation selector", "\xEF\xB8\x8F", kFffd, "?"},
      {"a right-to-left mark between blanks", " \xE2\x80\x8F ", " " + kFffd + " ", " ? "},
      {"a line of its own among others", "hi\n\xE2\x81\xA0\nthere", "hi\n" + kFffd + "\nthere",
       "hi???there"},
      {"the last line, after CR LF", "hi\r\n\xE2\x80\x8B\xE2\x80\x8B",
       "hi\n" + kFffd + kFffd, "hi????"},
      {"a soft hyphen within a word stays", "Mal\xC2\xADlory", "Mal\xC2\xADlory", "Mal?lory"},
      {"blanks stay", "  \t ", "  \t ", "  ? "},
      {"empty lines stay", "a\n\nb\n", "a\n\nb\n", "a??b?"},
  };
  for (const ShownCase& c : cases) {
    EXPECT_EQ(Shown(c.in, ShownTextForm::kLines), c.lines) << c.what;
    EXPECT_EQ(Shown(c.in, ShownTextForm::kName), c.name) << c.what;
  }
}

// Characters that draw as nothing, or as a blank, let one name pass for another ("Mal\u00ADlory"
// draws as "Mallory") or push a suffix out of view: in one-line names each is '?'. The table
// holds every such range, from its first to its last code point.
TEST(ShownTextTest, EachLookAlikeInANameIsAQuestionMark) {
  const struct {
    uint32_t first;
    uint32_t last;
  } kRanges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF}, {0x2028, 0x2029},
  };
  for (const auto& range : kRanges) {
    for (uint32_t code = range.first; code <= range.last; ++code) {
      const std::string in = "Mal" + Utf8(code) + "lory";
      EXPECT_EQ(Shown(in, ShownTextForm::kName), "Mal?lory") << std::hex << code;
    }
  }
  // A name made only of tag characters shows as what it is, not as nothing.
  EXPECT_EQ(Shown("\xF3\xA0\x81\x81\xF3\xA0\x81\x82\xF3\xA0\x81\x83", ShownTextForm::kName),
            "???");
  // Their neighbours are letters and symbols that show.
  for (uint32_t code : {0x00AC, 0x00AE, 0x034E, 0x1161, 0x3165, 0xFFA1, 0xFFFC, 0x1D172}) {
    const std::string in = "Mal" + Utf8(code) + "lory";
    EXPECT_EQ(Shown(in, ShownTextForm::kName), in) << std::hex << code;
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
// Random bytes, and random strings of the pieces the forms treat apart (flags and their tags,
// joiners, marks, fillers, blanks, line ends, bad bytes), in every order.
TEST(ShownTextTest, EveryResultIsValidTextThatShowsAgainAsItIs) {
  const char* const kPieces[] = {
      "a", " ", "\t", "\n", "\r", "\r\n", "\xE2\x80\xA8", "\xF0\x9F\x8F\xB4",
      "\xF3\xA0\x81\xA7", "\xF3\xA0\x81\xBF", "\xE2\x80\x8D", "\xE2\x80\x8B", "\xE2\x80\x8F",
      "\xE2\x80\xAE", "\xE2\x81\xA9", "\xEF\xBB\xBF", "\xEF\xB8\x8F", "\xC2\xAD", "\xE3\x85\xA4",
      "\xE3\x80\x80", "\xD7\x91", "\xFF", "\xE2\x80", "\x1B",
  };
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 24;
  };
  for (int round = 0; round < 4000; ++round) {
    std::string in;
    for (int i = 0; i < round % 40; ++i) {
      if (round % 2 == 0) {
        in += static_cast<char>(next());
      } else {
        in += kPieces[next() % std::size(kPieces)];
      }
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
