// The Send A File dialog's plain steps: the field read into full paths, and the checks each file
// passes before it is queued.
#include "dialogs/upload_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/platform/sys_file.h"
#include "support/platform/sys_file_calls.h"
#include "tests/common/run_as_nobody.h"
#include "tests/common/scratch_folder.h"

namespace {

// Copies each path into a std::string, so whole lists compare by content and keep the order of the
// entries.
std::vector<std::string> Paths(const UploadEntries& entries) {
  std::vector<std::string> out;
  for (const vqString& path : entries.paths) out.push_back(path.c_str());
  return out;
}

// Joins numbered names with commas, so n entries carry n - 1 commas: Commas(3) gives "f0,f1,f2",
// and Commas(255) ends in "f254".
std::string Commas(int entries) {
  std::string text = "f0";
  for (int i = 1; i < entries; ++i) text += ",f" + std::to_string(i);
  return text;
}

TEST(UploadEntries, FieldTextsGiveFullPathsOrTheirRefusal) {
  struct Case {
    const char* name;
    std::string text;
    const char* uploadDir;
    // Left empty with a null refusal, this marks the one accepted case too long to spell out,
    // which is checked by count and last path instead.
    std::vector<std::string> paths;
    const char* refusal;
  };
  // One byte over the longest entry that is kept; substr(1) on it gives the accepted 254 bytes.
  const std::string longEntry(255, 'x');
  const Case cases[] = {
      {"bare name in the upload folder", "a.txt", "/up", {"/up/a.txt"}, nullptr},
      {"bare name in the base folder without an upload folder", "a.txt", "", {"/base/a.txt"},
       nullptr},
      {"home folder", "~/a.txt", "/up", {"/home/tester/a.txt"}, nullptr},
      {"relative name under the upload folder", "sub/a.txt", "/up", {"/up/sub/a.txt"}, nullptr},
      {"full path kept", "/x/a.txt", "/up", {"/x/a.txt"}, nullptr},
      {"single quoted full path", "\"/x/a b.txt\"", "/up", {"/x/a b.txt"}, nullptr},
      {"the field Browse writes", "\"/x/a b.txt\", \"/x/c.txt\"", "/up",
       {"/x/a b.txt", "/x/c.txt"}, nullptr},
      {"blank after a comma", "a, b", "/up", {"/up/a", "/up/b"}, nullptr},
      {"empty entry skipped", "a,,b", "/up", {"/up/a", "/up/b"}, nullptr},
      {"commas at both ends", ",a,", "/up", {"/up/a"}, nullptr},
      {"line breaks inside removed", "a\r\n.txt, b\n", "/up", {"/up/a.txt", "/up/b"}, nullptr},
      {"255 entries accepted", Commas(255), "/up", {}, nullptr},
      {"256 entries refused", Commas(256), "/up", {}, kBadCsvListText},
      {"an entry longer than a field row refused", "a," + longEntry, "/up", {}, kBadCsvListText},
      {"an entry of 254 bytes kept", "a," + longEntry.substr(1), "/up",
       {"/up/a", "/up/" + longEntry.substr(1)}, nullptr},
      {"comma alone", ",", "/up", {}, kBadFileListText},
      {"only blanks and quotes", " \" ", "/up", {}, kBadFileListText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The base and home folders are the same for each case, so only the text and the upload folder
    // decide the result.
    const UploadEntries entries = ParseUploadEntries(vqString(c.text.c_str()), vqString(c.uploadDir),
                                                     vqString("/base"), vqString("/home/tester"));
    if (c.refusal != nullptr) {
      // The null check has to stop the test before the texts are compared. A refused case ends
      // here, and its paths are not looked at.
      ASSERT_NE(entries.refusal, nullptr);
      EXPECT_STREQ(entries.refusal, c.refusal);
      continue;
    }
    EXPECT_EQ(entries.refusal, nullptr);
    // Entries count from f0, so the 255th is f254 and its full path is "/up/f254".
    if (c.paths.empty()) {
      EXPECT_EQ(entries.paths.size(), 255u);
      EXPECT_EQ(std::string(entries.paths.back().c_str()), "/up/f254");
    } else {
      EXPECT_EQ(Paths(entries), c.paths);
    }
  }
}

TEST(UploadEntries, AHomeEntryWithoutAHomeStaysUnderTheUploadFolder) {
  const UploadEntries entries =
      ParseUploadEntries(vqString("~/a.txt"), vqString("/up"), vqString("/base"), vqString());
  // With an empty home folder the tilde is an ordinary folder name, so the entry is joined to the
  // upload folder like other relative names.
  EXPECT_EQ(Paths(entries), std::vector<std::string>{"/up/~/a.txt"});
}

// Holds pointers only and owns no text, so the texts must outlive it. A null message means the
// file was accepted.
struct Box {
  const char* message;
  const char* second;
};

Box Check(const std::string& path) {
  const UploadFileRefusal refusal = CheckUploadFile(vqString(path.c_str()));
  return {refusal.message, refusal.second};
}

// A null expected message means no box, and `second` is then ignored. The ASSERT leaves only this
// helper, so a caller's loop still goes on to its next case.
void ExpectBox(const Box& box, const char* message, const char* second) {
  if (message == nullptr) {
    EXPECT_EQ(box.message, nullptr);
    return;
  }
  ASSERT_NE(box.message, nullptr);
  EXPECT_STREQ(box.message, message);
  EXPECT_STREQ(box.second, second);
}

TEST(UploadFileCheck, EachKindOfFileGetsItsBox) {
  ScratchFolder scratch;
  WriteWhole(scratch.File("good.bin"), "data");
  WriteWhole(scratch.File("empty.bin"), "");
  ASSERT_EQ(mkdir(scratch.File("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(scratch.File("fifo").c_str(), 0600), 0);
  const char* cannotOpen = "Cannot open file for upload\n";
  struct Case {
    const char* name;
    std::string path;
    const char* message;
    const char* second;
  };
  const Case cases[] = {
      {"missing", scratch.File("missing.bin"), "File does not exist\n", cannotOpen},
      {"folder", scratch.File("folder"), "File length error\n", cannotOpen},
      // Nothing opens a FIFO for reading here, so the check never waits for a writer.
      {"fifo", scratch.File("fifo"), "File system access violation\n", cannotOpen},
      {"empty", scratch.File("empty.bin"), "File length equals zero bytes\n",
       "Nothing to upload\n"},
      {"good", scratch.File("good.bin"), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBox(Check(c.path), c.message, c.second);
  }
}

TEST(UploadFileCheck, AnUnreadableFileIsAnAccessViolation) {
  ScratchFolder scratch;
  const std::string path = scratch.File("secret.bin");
  WriteWhole(path, "data");
  // Write permission alone leaves nobody a read bit, so opening the file for reading fails for an
  // ordinary user.
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);
  // Other users need search permission on the folder to reach the file; without it the refusal
  // would come from the folder and not from the file's own mode.
  ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
  // Root can read a file whatever its mode bits, so the check has to run as another user. The
  // lambda gives its verdict as a bool, testing for null before it builds a string from the
  // message.
  EXPECT_TRUE(RunAsNobody([&] {
    const Box box = Check(path);
    return box.message != nullptr &&
           std::string(box.message) == "File system access violation\n" &&
           std::string(box.second) == "Cannot open file for upload\n";
  }));
}

// Really closes the descriptor, so none leaks, and sets errno afterwards because the real close
// may change it.
int FailingClose(int fd) {
  SysFileRealCalls().close(fd);
  errno = EIO;
  return -1;
}

TEST(UploadFileCheck, AFailingCloseRefusesTheFile) {
  ScratchFolder scratch;
  WriteWhole(scratch.File("good.bin"), "data");
  // Starts from a copy of the real calls, so close is the only one that differs.
  SysFileCalls calls = SysFileRealCalls();
  calls.close = FailingClose;
  const SysFileCalls* before = SysFileSetCalls(&calls);
  const Box box = Check(scratch.File("good.bin"));
  // The installed table is a local of this test, so the previous one goes back before the result
  // is checked and before the local goes out of scope.
  SysFileSetCalls(before);
  ExpectBox(box, "File handle open and close error\n", "Cannot open file for upload\n");
}

}  // namespace
