/*
 * Checks the path, permission, time and disk-space helpers against real files, folders and fifos.
 * Each test gets its own scratch folder from the fixture, builds the entries it needs with
 * MakeFile, mkdir or mkfifo, and compares the helpers' results with fixed tables or with what the
 * system itself reports. Outputs usually start at a value the helper should not leave there, so
 * one it failed to write shows up. Tests about denied access run their check through RunAsNobody,
 * because root passes ordinary permission checks.
 */
#include "support/files/file_utils.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/run_as_nobody.h"
#include "tests/common/scratch_folder.h"

namespace {

class FileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.Path();
    ASSERT_FALSE(dir_.empty());
  }
  // Runs before folder_ is destroyed, so the process has left the scratch folder by the time it is
  // deleted. An empty saved_cwd_ means EnterDir was not used.
  void TearDown() override {
    if (!saved_cwd_.empty()) {
      ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
    }
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // A failed ASSERT here returns from this helper only; the calling test carries on.
  void MakeFile(const std::string& name, const std::string& bytes = "", mode_t mode = 0600) {
    int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(close(fd), 0);
    // The mode given to open is reduced by the umask: 0222 under umask 022 would become 0200.
    // Setting it again gives the exact bits the tests rely on. It comes last, after the contents
    // are written.
    ASSERT_EQ(chmod(Path(name).c_str(), mode), 0);
  }
  void EnterDir() {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    // Saved before the chdir, since TearDown needs the old folder to go back to.
    saved_cwd_ = buffer;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }

  ScratchFolder folder_;
  std::string dir_;
  std::string saved_cwd_;
};

TEST_F(FileUtilsTest, KindQueriesTable) {
  MakeFile("file");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  // The fifo exists without being a folder or a regular file, so the three queries cannot be
  // derived from one another. "file/below" fails differently from "missing": its parent exists but
  // is not a folder.
  struct Case {
    std::string path;
    bool exists, folder, regular;
  } cases[] = {
      {Path("file"), true, false, true},
      {Path("folder"), true, true, false},
      {Path("fifo"), true, false, false},
      {Path("missing"), false, false, false},
      {Path("file/below"), false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.path.c_str()), c.exists) << c.path;
    EXPECT_EQ(IsDirectory(c.path.c_str()), c.folder) << c.path;
    EXPECT_EQ(IsRegularFile(c.path.c_str()), c.regular) << c.path;
  }
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_FALSE(IsDirectory(nullptr));
  EXPECT_FALSE(IsRegularFile(nullptr));
}

TEST_F(FileUtilsTest, ForeignPathTextHelpers) {
  // A starting value that no case expects, so both the stored 'C' and the 0 for a path without a
  // drive must come from the call.
  char letter = 'q';
  EXPECT_EQ(GetDriveLetter("C:\\data", &letter), 1);
  EXPECT_EQ(letter, 'C');
  EXPECT_EQ(GetDriveLetter("/home/user", &letter), 0);
  EXPECT_EQ(letter, 0);
  EXPECT_EQ(GetDriveLetter("", &letter), 0);
  EXPECT_EQ(GetDriveLetter(nullptr, &letter), 0);
  EXPECT_TRUE(IsUncPath("\\\\server\\share"));
  EXPECT_FALSE(IsUncPath("\\x"));
  EXPECT_FALSE(IsUncPath("//server/share"));
  EXPECT_FALSE(IsUncPath(nullptr));
  // A writable array, because the text is converted in place; a string literal must not be
  // modified.
  char name[] = "C:/data/quorin\\log/";
  ToBackslashes(name);
  EXPECT_STREQ(name, "C:\\data\\quorin\\log\\");
  ToBackslashes(nullptr);
}

TEST_F(FileUtilsTest, MakeDirectoryPathTable) {
  MakeFile("plain");
  EnterDir();  // relative cases are resolved in the temporary folder
  // The rows run in order and share one folder: "existing" finds the a/b that "nested absolute"
  // made. Result 0 means the folder is there at the end, whether or not it was just created, and 1
  // means failure. The rows expecting 1 leave must_be_folder empty, so only their result is
  // checked in the loop.
  struct Case {
    const char* name;
    std::string path;
    int result;
    std::string must_be_folder;  // checked when not empty
  } cases[] = {
      {"nested absolute", Path("a/b/c"), 0, Path("a/b/c")},
      {"existing", Path("a/b"), 0, Path("a/b")},
      {"existing root", "/", 0, "/"},
      {"trailing separator", Path("t/u/"), 0, Path("t/u")},
      {"doubled separators", Path("d//e///f"), 0, Path("d/e/f")},
      {"relative", "r/s", 0, Path("r/s")},
      {"relative single component", "x", 0, Path("x")},
      {"relative with dot", "./y/z", 0, Path("y/z")},
      {"a component is a file", Path("plain/sub"), 1, ""},
      {"the path is a file", Path("plain"), 1, ""},
      {"the path is a file, with a slash", Path("plain/"), 1, ""},
      {"empty", "", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDirectoryPath(c.path.c_str()), c.result) << c.name;
    if (!c.must_be_folder.empty()) {
      EXPECT_TRUE(IsDirectory(c.must_be_folder.c_str())) << c.name;
    }
  }
  EXPECT_EQ(MakeDirectoryPath(nullptr), 1);
  // The three rows that ran into this file must have left it in place.
  EXPECT_TRUE(IsRegularFile(Path("plain").c_str()));
  struct stat info;
  ASSERT_EQ(stat(Path("a/b/c").c_str(), &info), 0);
  // The mask 0077 picks the group and other bits, all of which must be clear.
  EXPECT_EQ(info.st_mode & 0077, 0u) << "folders are private";
}

TEST_F(FileUtilsTest, MakeDirectoryPathLeavesTheCallersTextAndAcceptsLongPaths) {
  std::string path = Path("k");
  // Each round adds 18 characters and the digits of i: 60 * 18 + 10 + 50 * 2 = 1190, so the path
  // passes 1024 however short the scratch folder's own path is. Each single name stays short, so
  // only the total length is put to the test.
  for (int i = 0; i < 60; ++i) path += "/component-number-" + std::to_string(i);
  ASSERT_GT(path.size(), 1024u);
  std::string copy = path;
  EXPECT_EQ(MakeDirectoryPath(path.c_str()), 0);
  // The argument is passed as const text; the comparison shows that it was not cut at separators,
  // even temporarily without being restored.
  EXPECT_EQ(path, copy);
  EXPECT_TRUE(IsDirectory(path.c_str()));
}

TEST_F(FileUtilsTest, MakeDirectoryPathStopsAtAFolderItCannotCreate) {
  // Another user must be able to pass through the scratch folder to reach "locked"; otherwise the
  // call would fail before getting to the folder under test.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(Path("locked").c_str(), 0755), 0);  // nobody may enter it, not write in it
  const std::string path = Path("locked/a/b");
  EXPECT_TRUE(RunAsNobody([&path] { return MakeDirectoryPath(path.c_str()) == 1; }));
  EXPECT_FALSE(FileExists(Path("locked/a").c_str()));
}

// Result 1 covers a missing path, a folder and null alike, so the test also looks at the disk to
// see that the folder survived.
TEST_F(FileUtilsTest, RemoveFileRemovesFilesOnly) {
  MakeFile("file", "data");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  EXPECT_EQ(RemoveFile(Path("missing").c_str()), 1);
  EXPECT_EQ(RemoveFile(Path("file").c_str()), 0);
  EXPECT_FALSE(FileExists(Path("file").c_str()));
  EXPECT_EQ(RemoveFile(Path("folder").c_str()), 1);
  EXPECT_TRUE(IsDirectory(Path("folder").c_str()));
  EXPECT_EQ(RemoveFile(nullptr), 1);
}

TEST_F(FileUtilsTest, GetFileAccessTable) {
  MakeFile("readwrite", "x", 0600);
  MakeFile("readonly", "x", 0400);
  MakeFile("program", "x", 0700);
  MakeFile("RUN.EXE", "x", 0600);
  ASSERT_EQ(mkdir(Path("x.exe").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);  // no writer: opening it must not block
  // Root may open a file for writing despite mode 0400, so the "readonly" row expects can_write 1
  // for root and 0 for other users.
  const bool root = geteuid() == 0;
  struct Case {
    std::string name;
    int result;
    char exists, can_write, can_read, executable;
  } cases[] = {
      {"missing", 0, 0, 0, 0, 0},
      {"readwrite", 0, 1, 1, 1, 0},
      {"readonly", 0, 1, static_cast<char>(root ? 1 : 0), 1, 0},  // root may write anything
      {"program", 0, 1, 1, 1, 1},
      {"RUN.EXE", 0, 1, 1, 1, 0},  // the permission bits decide, not the name
      {"x.exe", 0, 1, 1, 1, 0},    // a folder is never executable
      {"fifo", 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The value 9 is neither 0 nor 1, so each output must be written by the call, even for
    // "missing", where the result is 0 and all four outputs are 0.
    char exists = 9, can_write = 9, can_read = 9, executable = 9;
    EXPECT_EQ(GetFileAccess(Path(c.name).c_str(), &exists, &can_write, &can_read, &executable),
              c.result)
        << c.name;
    EXPECT_EQ(exists, c.exists) << c.name;
    EXPECT_EQ(can_write, c.can_write) << c.name;
    EXPECT_EQ(can_read, c.can_read) << c.name;
    EXPECT_EQ(executable, c.executable) << c.name;
    // The four-output form agrees.
    char exists4 = 9, can_write4 = 9, can_read4 = 9;
    EXPECT_EQ(GetFileAccess(Path(c.name).c_str(), &exists4, &can_write4, &can_read4), c.result);
    EXPECT_EQ(exists4, c.exists);
    EXPECT_EQ(can_write4, c.can_write);
    EXPECT_EQ(can_read4, c.can_read);
  }
  char exists = 9, can_write = 9, can_read = 9;
  EXPECT_EQ(GetFileAccess(nullptr, &exists, &can_write, &can_read), -1);
  // One sum checks that all three outputs were cleared from 9 although the call failed.
  EXPECT_EQ(exists + can_write + can_read, 0);
}

TEST_F(FileUtilsTest, PermissionBitsBindAnOrdinaryUser) {
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  MakeFile("readonly", "x", 0444);
  MakeFile("writeonly", "x", 0222);
  const std::string readonly = Path("readonly");
  const std::string writeonly = Path("writeonly");
  // Files made by root are handed to the user the checks run as, so that the owner bits apply to
  // it. Without root the chown is left out, as an ordinary user may not give files away.
  if (RunningAsRoot()) {
    ASSERT_EQ(chown(readonly.c_str(), kNobodyId, kNobodyId), 0);
    ASSERT_EQ(chown(writeonly.c_str(), kNobodyId, kNobodyId), 0);
  }
  // A read-only file reads as readable only.
  EXPECT_TRUE(RunAsNobody([&readonly] {
    // Each output starts at the opposite of what is expected, so a call that left one untouched
    // would make the lambda return false.
    char exists = 0, can_write = 1, can_read = 0;
    return GetFileAccess(readonly.c_str(), &exists, &can_write, &can_read) == 0 && exists == 1 &&
           can_write == 0 && can_read == 1;
  }));
  // Writing is confirmed by opening for update, which needs reading too.
  EXPECT_TRUE(RunAsNobody([&writeonly] {
    // The two calls answer different questions about mode 0222: can_write is 0 because an open for
    // update is refused, while read_only is 0 because write permission is present. The outputs s,
    // h and a are only there to complete the call.
    char exists = 0, can_write = 1, can_read = 1, read_only = 1, s = 0, h = 0, a = 0;
    return GetFileAccess(writeonly.c_str(), &exists, &can_write, &can_read) == 0 &&
           exists == 1 && can_write == 0 && can_read == 0 &&
           GetFileAttributeFlags(writeonly.c_str(), &read_only, &s, &h, &a) == 0 &&
           read_only == 0;
  }));
}

TEST_F(FileUtilsTest, RightsAttributesAndTimes) {
  MakeFile(".hidden", "12345", 0600);
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  char read = 9, write = 9, execute = 9;
  EXPECT_EQ(GetFileRights(Path(".hidden").c_str(), &read, &write, &execute), 0);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(write, 1);
  EXPECT_EQ(execute, 0);
  EXPECT_EQ(GetFileRights(Path("missing").c_str(), &read, &write, &execute), -1);
  // The outputs held 1, 1 and 0 from the call before, so a sum of 0 shows that failure clears
  // them.
  EXPECT_EQ(read + write + execute, 0);
  EXPECT_EQ(GetFileRights(nullptr, &read, &write, &execute), -1);

  char read_only = 9, system_flag = 9, hidden = 9, archive = 9;
  EXPECT_EQ(GetFileAttributeFlags(Path(".hidden").c_str(), &read_only, &system_flag, &hidden,
                                  &archive),
            0);
  EXPECT_EQ(read_only, 0);
  EXPECT_EQ(system_flag, 0);
  // The leading dot of the name makes the file hidden; the fifo below has no dot and must bring
  // this flag back to 0.
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(archive, 0);
  EXPECT_EQ(GetFileAttributeFlags(Path("fifo").c_str(), &read_only, &system_flag, &hidden,
                                  &archive),
            0);
  // A fifo is reported through system_flag, which stayed 0 for the regular file above.
  EXPECT_EQ(system_flag, 1);
  EXPECT_EQ(hidden, 0);
  EXPECT_EQ(GetFileAttributeFlags(Path("missing").c_str(), &read_only, &system_flag, &hidden,
                                  &archive),
            -1);

  // Two different moments, both long past, so that swapped outputs or a creation time copied from
  // either of them would be noticed. utimensat sets only the access and write times.
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};  // access, write
  ASSERT_EQ(utimensat(AT_FDCWD, Path(".hidden").c_str(), times, 0), 0);
  int64_t access_time = 0, write_time = 0, create_time = 0;
  EXPECT_EQ(GetFileTimes(Path(".hidden").c_str(), &access_time, &write_time, &create_time), 0);
  EXPECT_EQ(access_time, 1000000000);
  EXPECT_EQ(write_time, 1234567890);
  EXPECT_GT(create_time, 1234567890);  // made just now
  EXPECT_EQ(GetFileTimes(Path("missing").c_str(), &access_time, &write_time, &create_time), -1);
  EXPECT_EQ(access_time + write_time + create_time, 0);
  EXPECT_EQ(GetFileTimes(nullptr, &access_time, &write_time, &create_time), -1);
}

TEST_F(FileUtilsTest, FileSizeBeyondFourGibibytes) {
  MakeFile("big");
  // The size is 5368709123 bytes; kept in 32 bits it would shrink to 1073741827. The shift is done
  // in off_t because 5 << 30 does not fit an int.
  const off_t size = (off_t{5} << 30) + 3;
  ASSERT_EQ(truncate(Path("big").c_str(), size), 0);  // sparse: no space is used
  EXPECT_EQ(GetFileSize64(Path("big").c_str()), size);
  MakeFile("empty");
  EXPECT_EQ(GetFileSize64(Path("empty").c_str()), 0);
  EXPECT_EQ(GetFileSize64(Path("missing").c_str()), -1);
  // A folder gives -1 like a missing path, which keeps 0 for files that are really empty.
  EXPECT_EQ(GetFileSize64(dir_.c_str()), -1);
  EXPECT_EQ(GetFileSize64(nullptr), -1);
}

TEST_F(FileUtilsTest, DiskSpaceAgreesWithTheSystem) {
  int64_t free_bytes = 0, total = 0, used = 0;
  ASSERT_EQ(GetDiskSpace(dir_.c_str(), &free_bytes, &total, &used), 0);

  struct statvfs info;
  ASSERT_EQ(statvfs(dir_.c_str(), &info), 0);
  // statvfs counts f_blocks in units of f_frsize, not f_bsize, so this product is the size in
  // bytes.
  EXPECT_EQ(total, static_cast<int64_t>(info.f_blocks * info.f_frsize));

  // df -B1 reports the same folder's size, used and available bytes. Other programs write to the
  // disk meanwhile, so used and free are compared within a margin.
  std::string command = "LC_ALL=C df -B1 --output=size,used,avail '" + dir_ + "' | tail -n 1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  long long df_size = 0, df_used = 0, df_avail = 0;
  ASSERT_EQ(fscanf(pipe, "%lld %lld %lld", &df_size, &df_used, &df_avail), 3);
  pclose(pipe);
  // The margin is 268435456 bytes. The total is compared exactly, since writing files does not
  // change it.
  const int64_t margin = int64_t{256} << 20;
  EXPECT_EQ(total, df_size);
  EXPECT_NEAR(static_cast<double>(used), static_cast<double>(df_used), margin);
  // The avail column is the space open to ordinary users, so free_bytes must leave out blocks
  // reserved for root.
  EXPECT_NEAR(static_cast<double>(free_bytes), static_cast<double>(df_avail), margin);

  EXPECT_EQ(GetDiskSpace(Path("missing").c_str(), &free_bytes, &total, &used), -1);
  // The successful call above left real figures here, so failure must have cleared them.
  EXPECT_EQ(free_bytes + total + used, 0);
  EXPECT_EQ(GetDiskSpace(nullptr, &free_bytes, &total, &used), -1);
}

}  // namespace
