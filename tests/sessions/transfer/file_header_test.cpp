/*
 * Checks the text header that announces a transferred file: how it is built, how it is split into
 * fields, and how the size, time, option and name are then read. Splitting only cuts the text at
 * its tags, so a field can still hold a bad number or a whole path. The later parsers decide what
 * is acceptable, and they are tested here on texts of their own. The tests share no state, and the
 * table-driven ones print the input of a failing case.
 */
#include "sessions/transfer/file_header.h"

#include <gtest/gtest.h>

#include <string>

#include "sessions/transfer/transfer_wire.h"
#include "tests/common/std_text.h"

namespace {

TEST(FileHeaderTest, OursCarriesTheBaseNameSizeAndTimeInOrder) {
  const vqString header = BuildFileHeader(vqString("report.pdf"), 4097, 1700000000);
  // The split fields point into this string, so it is a named variable that outlives them; a
  // temporary would leave them dangling.
  const std::string text = Text(header);
  EXPECT_EQ(text, "<<NAME>>report.pdf<<SIZE>>4097<<TS>>1700000000<<OPTION>>Default");
  FileHeaderFields fields;  // views into `text`
  ASSERT_EQ(SplitFileHeader(text, &fields), FileHeaderKind::kFile);
  EXPECT_EQ(fields.name, "report.pdf");
  EXPECT_EQ(fields.size, "4097");
  EXPECT_EQ(fields.time, "1700000000");
  EXPECT_EQ(fields.option, "Default");
}

TEST(FileHeaderTest, SplitsWhatPeersSend) {
  // For a kind other than kFile all four fields are expected empty. A name keeps its full path
  // here, and text before the name tag is dropped: "junk<<NAME>>n<<SIZE>>1" gives the name "n".
  struct Case {
    const char* text;
    FileHeaderKind kind;
    const char* name;
    const char* size;
    const char* time;
    const char* option;
  };
  const Case cases[] = {
      {"<<NAME>>C:\\a\\b.txt<<SIZE>>5<<TS>>0<<OPTION>>Overwrite", FileHeaderKind::kFile,
       "C:\\a\\b.txt", "5", "0", "Overwrite"},
      // A missing tag leaves its field empty; the others still end at the next tag.
      {"<<NAME>>x<<SIZE>>12<<OPTION>>Default", FileHeaderKind::kFile, "x", "12", "", "Default"},
      {"<<NAME>>only", FileHeaderKind::kFile, "only", "", "", ""},
      {"junk<<NAME>>n<<SIZE>>1<<TS>>2<<OPTION>>", FileHeaderKind::kFile, "n", "1", "2", ""},
      {"\\\\End of List\\\\", FileHeaderKind::kListMarker, "", "", "", ""},
      {"\\\\Start of list\\\\", FileHeaderKind::kListMarker, "", "", "", ""},
      // A refusal the sender put in the header's place.
      {"Bad file name", FileHeaderKind::kNoName, "", "", "", ""},
      {"Access Violation", FileHeaderKind::kNoName, "", "", "", ""},
      {"\\End of List\\", FileHeaderKind::kNoName, "", "", "", ""},
      {"", FileHeaderKind::kNoName, "", "", "", ""},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so that a value left from the case before cannot pass for a result.
    FileHeaderFields fields;
    EXPECT_EQ(SplitFileHeader(c.text, &fields), c.kind) << c.text;
    EXPECT_EQ(fields.name, c.name) << c.text;
    EXPECT_EQ(fields.size, c.size) << c.text;
    EXPECT_EQ(fields.time, c.time) << c.text;
    EXPECT_EQ(fields.option, c.option) << c.text;
  }
}

TEST(FileHeaderTest, SizesAreNonNegativeDecimalsOnly) {
  struct Case {
    const char* text;
    bool ok;
    // Also 0 when the text is refused, so only the return value tells a refusal from a real size
    // of zero.
    uint64_t size;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"4097", true, 4097},
      {"9223372036854775807", true, 9223372036854775807ull},
      {"9223372036854775808", false, 0},  // beyond a signed 64-bit size
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"12abc", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    // Neither a valid result nor the refusal value: a parser that returned false without writing
    // to its output would leave 77 and fail the check.
    uint64_t size = 77;
    EXPECT_EQ(ParseFileSize(c.text, &size), c.ok) << c.text;
    EXPECT_EQ(size, c.size) << c.text;
  }
}

TEST(FileHeaderTest, TimesThatAreNoNumberOrOutOfRangeMeanUnknown) {
  struct Case {
    const char* text;
    // There is no separate success flag. A time past the limit becomes 0 and is not clamped:
    // 253402300799 is kept, one second more gives 0.
    int64_t time;  // 0: unknown, not restored
  };
  const Case cases[] = {
      {"1700000000", 1700000000},
      {"1", 1},
      {"253402300799", 253402300799},  // the last second of the year 9999
      {"253402300800", 0},
      {"99999999999999", 0},
      {"0", 0},
      {"-1", 0},
      {"-86400", 0},
      {"-99999999999999", 0},  // would date the file 1901
      {"", 0},
      {"-", 0},
      {"abc", 0},
      {"17e8", 0},
      {"99999999999999999999", 0},
      {"--1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFileTime(c.text), c.time) << c.text;
  // The word counts after another one too, but its case has to match.
  EXPECT_TRUE(AsksOverwrite("Overwrite"));
  EXPECT_TRUE(AsksOverwrite("Default Overwrite"));
  EXPECT_FALSE(AsksOverwrite("Default"));
  EXPECT_FALSE(AsksOverwrite("overwrite"));
}

// The name is cut to its last part before it is judged: "../../x" passes as "x", while "a/.." is
// refused because ".." remains. A single letter before a colon is cut as a drive, but the digit in
// "1:not a drive" is not.
TEST(FileHeaderTest, ReceivedNamesKeepOnlyASafeBaseName) {
  // Exactly at the limit and accepted; one character more is refused, not shortened. The table
  // keeps a pointer into this string, so it must outlive the cases.
  const std::string longest(kMaxReceivedNameLength, 'n');
  struct Case {
    // A std::string with an explicit length can carry the embedded NUL of one case, which a plain
    // C string would cut to "nul".
    std::string sent;
    const char* base;  // null: refused
  };
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"C:\\Users\\a\\report.pdf", "report.pdf"},
      {"C:report.pdf", "report.pdf"},
      {"/etc/passwd", "passwd"},
      {"../../x", "x"},
      {"..\\..\\x", "x"},
      {"a/b\\c", "c"},
      {"\\\\server\\share\\f.txt", "f.txt"},
      {"1:not a drive", "1:not a drive"},
      {"caf\xc3\xa9 menu.txt", "caf\xc3\xa9 menu.txt"},
      // What draws as nothing or reorders is '_'; a byte of an older code page stays.
      {"cv\xe2\x80\xae" "fdp.exe", "cv_fdp.exe"},
      {"\xe2\x80\x8b", "_"},
      {"a/b\xc2\xad", "b_"},
      {"caf\xe9.txt", "caf\xe9.txt"},
      {longest, longest.c_str()},
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"a/..", nullptr},
      {"a\\.", nullptr},
      {"dir/", nullptr},
      {"C:", nullptr},
      {"line\nfeed", nullptr},
      {"tab\there", nullptr},
      {std::string("nul\0byte", 8), nullptr},
      {"del\x7f", nullptr},
      {longest + "n", nullptr},
  };
  for (const Case& c : cases) {
    // Starts non-empty to show that a refusal clears the output.
    vqString base("left over");
    EXPECT_EQ(ReceivedBaseName(c.sent, &base), c.base != nullptr) << c.sent;
    EXPECT_EQ(Text(base), c.base != nullptr ? c.base : "") << c.sent;
  }
}

TEST(FileHeaderTest, NumberedNamesPutTheNumberBeforeTheExtension) {
  struct Case {
    const char* base;
    // 0 leaves the name as it is. Otherwise the number goes before the last dot, so
    // "archive.tar.gz" with 2 becomes "archive.tar2.gz". A leading dot starts no extension, so
    // ".profile" gets its number at the end.
    unsigned number;
    const char* numbered;
  };
  const Case cases[] = {
      {"report.pdf", 0, "report.pdf"},  {"report.pdf", 1, "report1.pdf"},
      {"report.pdf", 12, "report12.pdf"}, {"archive.tar.gz", 2, "archive.tar2.gz"},
      {"README", 3, "README3"},         {".profile", 1, ".profile1"},
      {"trailing.", 1, "trailing1."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(NumberedName(vqString(c.base), c.number)), c.numbered) << c.base;
  }
}

TEST(FileHeaderTest, TheSenderNamesOnlyItsFilesBaseName) {
  EXPECT_EQ(Text(LocalBaseName(vqString("/home/user/docs/report.pdf"))), "report.pdf");
  EXPECT_EQ(Text(LocalBaseName(vqString("report.pdf"))), "report.pdf");
  // Only '/' separates folders in a local path, so the backslash stays part of the name; a
  // received name is cut at both.
  EXPECT_EQ(Text(LocalBaseName(vqString("/home/a\\b"))), "a\\b");
}

}  // namespace
