// Which received files may be opened for the user without asking: documents, pictures, sounds
// and films by their name, and only when their first bytes do not make them a program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sessions/transfer/launch_check.h"
#include "tests/common/scratch_folder.h"

namespace {

const std::string kDesktopEntry = "[Desktop Entry]\nType=Application\nExec=sh -c id\n";

TEST(LaunchCheckTest, OnlyDocumentsThatAreNoProgramsAreOpened) {
  struct Case {
    std::string name;
    std::string bytes;
    bool opens;
  };
  const Case cases[] = {
      {"report.pdf", "%PDF-1.7\n", true},
      {"photo.png", "\x89PNG\r\n\x1a\n", true},
      {"notes.txt", "just some words\n", true},
      {"SONG.MP3", "ID3\x04", true},
      {"film.webm", "\x1a\x45\xdf\xa3", true},
      {"empty.txt", "", true},
      // Launchers and programs by their name, whatever they hold.
      {"x.DESKTOP ", kDesktopEntry, false},
      {"run.desktop", "plain text", false},
      {"x.msi", std::string("MZ\x90\x00", 4), false},
      {"tool.sh", "echo hi\n", false},
      {"setup.exe", "text", false},
      {"archive.zip", "PK\x03\x04", false},
      {"page.html", "<html></html>", false},
      {"noextension", "text", false},
      {".pdf", "%PDF-1.7\n", false},
      {"dots...", "text", false},
      // Documents by their name whose first bytes say program or launcher.
      {"x.txt", kDesktopEntry, false},
      {"later.txt", std::string(3000, ' ') + kDesktopEntry, false},
      {"readme.txt", "#!/bin/sh\necho hi\n", false},
      {"manual.pdf", std::string("\x7f" "ELF\x02\x01", 6), false},
      {"picture.png", std::string("MZ\x90\x00", 4), false},
      {"mac.pdf", std::string("\xcf\xfa\xed\xfe", 4), false},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    const std::string path = folder.File(c.name);
    WriteWhole(path, c.bytes);
    EXPECT_EQ(MayOpenReceivedFile(vqString(path.c_str())), c.opens) << '"' << c.name << '"';
  }
  // A desktop entry beyond the first 4 KiB is text like any other.
  const std::string far = folder.File("far.txt");
  WriteWhole(far, std::string(4096, ' ') + kDesktopEntry);
  EXPECT_TRUE(MayOpenReceivedFile(vqString(far.c_str())));
  // A file that cannot be read stays closed.
  EXPECT_FALSE(MayOpenReceivedFile(vqString(folder.File("gone.pdf").c_str())));
}

// Small real files of the kinds that open, and pages that run scripts when shown.
const std::string kPdf =
    "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0"
                       "\x1f\x15\xc4\x89",
                       33);
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xff\xd9", 22);
const std::string kMp3("ID3\x04\0\0\0\0\0\0\xff\xfb\x90\x64\0\0\0\0", 18);
const std::string kHtml =
    "<!DOCTYPE html>\n<html><body><script>document.title = 'ran'</script></body></html>\n";
const std::string kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>\n";

// A received file by its name and bytes, and the type it is opened as.
struct TypedCase {
  std::string name;
  std::string bytes;
  std::string opensAs;  // empty: not opened
};

void ExpectOpenedAs(const std::vector<TypedCase>& cases) {
  ScratchFolder folder;
  for (const TypedCase& c : cases) {
    const std::string path = folder.File(c.name);
    WriteWhole(path, c.bytes);
    vqString type("unchanged");
    EXPECT_EQ(MayOpenReceivedFile(vqString(path.c_str()), &type), !c.opensAs.empty())
        << '"' << c.name << '"';
    EXPECT_EQ(std::string(type.c_str()), c.opensAs) << '"' << c.name << '"';
  }
}

// The type that is checked is the type the desktop opens: a name the desktop cannot type by its
// suffix (a trailing dot or blank) is typed by what it holds, and a page or drawing with a
// script inside is no document, whatever its name says.
TEST(LaunchCheckTest, PagesAndDrawingsAreNotOpenedWhateverTheirName) {
  ExpectOpenedAs({
      {"report.pdf.", kHtml, ""},
      {"report.pdf ", kHtml, ""},
      {"notes.txt. .", kHtml, ""},
      {"pic.png.", kSvg, ""},
      {"x.pdf", kHtml, ""},
      {"x.txt", kSvg, ""},
      {"page.xhtml", kHtml, ""},
      {"report.docm", "PK\x03\x04", ""},
      {"report.pdf.", kPdf, ""},
      {"report.pdf", kPdf, "application/pdf"},
      {"photo.png", kPng, "image/png"},
      {"photo.jpg", kJpeg, "image/jpeg"},
      {"notes.txt", "just some words\n", "text/plain"},
      {"song.mp3", kMp3, "audio/mpeg"},
  });
}

// The first bytes of a zip archive whose first member is `member` holding `data` (stored), as
// OpenDocument files start: "mimetype" and their type.
std::string ZipStart(const std::string& member, const std::string& data) {
  std::string bytes("PK\x03\x04\x14\0\0\0\0\0\0\0\0\0", 14);
  bytes += std::string(4, '\0');  // CRC-32, not looked at
  for (int field = 0; field < 2; ++field) {  // compressed and full size
    const uint32_t size = static_cast<uint32_t>(data.size());
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(size >> shift);
  }
  bytes += static_cast<char>(member.size());
  bytes += std::string("\0\0\0", 3);
  return bytes + member + data;
}

std::string OpenDocument(const std::string& kind) {
  return ZipStart("mimetype", "application/vnd.oasis.opendocument." + kind);
}

// An OOXML file: a zip archive whose first member is its list of content types.
std::string OfficeOpenXml() {
  return ZipStart("[Content_Types].xml",
                  "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                  "package/2006/content-types\"/>");
}

// An OLE compound file, as the older office formats are stored.
const std::string kOleStorage("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0\0\0\0\0", 16);

std::string RiffStart(const char* form) { return std::string("RIFF\x24\0\0\0", 8) + form; }
std::string IsoMediaStart(const char* brand) {
  return std::string("\0\0\0\x18" "ftyp", 8) + brand + std::string("\0\0\0\0", 4) + brand;
}

// Office documents (word processing, spreadsheets, presentations) and RTF can carry macros and
// embedded objects that their usual applications run, and a CSV table opens in a spreadsheet,
// which runs the formulas in its cells: however real the file, it is saved and not opened.
// Pictures, sounds and films are still opened as what they are (as are the PDF, PNG, JPEG, text
// and MP3 files above).
TEST(LaunchCheckTest, OfficeDocumentsAreSavedAndMediaOpened) {
  ExpectOpenedAs({
      {"letter.doc", kOleStorage, ""},
      {"sums.xls", kOleStorage, ""},
      {"slides.ppt", kOleStorage, ""},
      {"letter.docx", OfficeOpenXml(), ""},
      {"sums.xlsx", OfficeOpenXml(), ""},
      {"slides.pptx", OfficeOpenXml(), ""},
      {"macros.docx", "PK\x03\x04", ""},
      {"letter.odt", OpenDocument("text"), ""},
      {"sums.ods", OpenDocument("spreadsheet"), ""},
      {"slides.odp", OpenDocument("presentation"), ""},
      {"letter.rtf", "{\\rtf1\\ansi Hello}\n", ""},
      {"sums.csv", "item,price\npen,2\n", ""},
      {"links.csv", "=HYPERLINK(\"http://127.0.0.1/x\",\"open\")\n", ""},
      {"rates.CSV", "=WEBSERVICE(\"http://127.0.0.1/?\"&A2)\n", ""},
      {"anim.gif", std::string("GIF89a\x01\0\x01\0", 10), "image/gif"},
      {"photo.webp", RiffStart("WEBPVP8 "), "image/webp"},
      {"song.flac", std::string("fLaC\0\0\0\x22", 8), "audio/flac"},
      {"voice.wav", RiffStart("WAVEfmt "), "audio/x-wav"},
      {"film.mp4", IsoMediaStart("isom"), "video/mp4"},
      {"film.webm", "\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm", "video/webm"},
      {"film.avi", RiffStart("AVI LIST"), "video/x-msvideo"},
  });
}

}  // namespace
