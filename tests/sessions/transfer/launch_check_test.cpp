// Which received files may be opened for the user without asking: documents, pictures, sounds
// and films by their name, and only when their first bytes do not make them a program.
#include <gtest/gtest.h>

#include <string>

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
      {"trailing.pdf. ", "%PDF-1.4\n", true},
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

}  // namespace
