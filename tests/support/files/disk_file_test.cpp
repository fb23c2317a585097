#include "support/files/disk_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/platform/sys_file_calls.h"
#include "tests/common/faulty_system.h"
#include "tests/common/file_call_counter.h"
#include "tests/common/scratch_folder.h"

namespace {


// Prints the error's text beside its number when an expectation fails.
#define EXPECT_DISK(expected, actual)                                                        \
  do {                                                                                       \
    vqDiskFileError got_ = (actual);                                                         \
    EXPECT_EQ(expected, got_) << "got: " << ErrorText(got_);                                 \
  } while (0)

class DiskFileTest : public ::testing::Test {
 protected:
  ScratchFolder folder_;
};

TEST(DiskFileErrorText, TableAndOutOfRangeCodes) {
  struct Case {
    vqDiskFileError code;
    const char* text;
  } cases[] = {
      {vqDiskFileError::kNone, "Disk file exception: No errors reported"},
      {vqDiskFileError::kEndOfFile, "Disk file exception: End of file error occurred"},
      {vqDiskFileError::kBadAccessMode,
       "Disk file exception: An bad/invalid access mode was specified"},
      {vqDiskFileError::kOpenFailed, "Disk file exception: Cannot open the specified file"},
      {vqDiskFileError::kRemoveFailed, "Disk file exception: Could remove the specified file"},
      {vqDiskFileError::kSetSourceTimestamp,
       "Disk file exception: Error setting source file timestamp"},
      {static_cast<vqDiskFileError>(45), "Disk file exception: Invalid error code"},
      {static_cast<vqDiskFileError>(-1), "Disk file exception: Invalid error code"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.text, ErrorText(c.code)) << static_cast<int>(c.code);
  }
  // Every code of the table has its own text.
  for (int a = 0; a <= kDiskFileErrorLast; ++a) {
    for (int b = a + 1; b <= kDiskFileErrorLast; ++b) {
      EXPECT_STRNE(ErrorText(static_cast<vqDiskFileError>(a)),
                   ErrorText(static_cast<vqDiskFileError>(b)));
    }
  }
}

// The member text first repairs an impossible code, so the object never reports it again.
TEST(DiskFileErrorText, MemberReplacesUnknownCode) {
  struct Poked : vqDiskFile {
    void Poke(int code) { SetError(static_cast<vqDiskFileError>(code)); }
  } file;
  file.Poke(50);
  EXPECT_STREQ("Disk file exception: Invalid error code", file.ErrorText());
  EXPECT_EQ(vqDiskFileError::kInvalidErrorCode, file.LastError());
}

TEST_F(DiskFileTest, OpenFailuresAndAccessModes) {
  vqDiskFile file;
  EXPECT_DISK(vqDiskFileError::kOpenFailed, file.Open(folder_.File("missing").c_str(), 0));
  EXPECT_STREQ("Disk file exception: Cannot open the specified file", file.ErrorText());
  EXPECT_FALSE(file.IsReady());
  EXPECT_DISK(vqDiskFileError::kOpenFailed, file.Open(nullptr, 0));
  EXPECT_DISK(vqDiskFileError::kOpenFailed, file.Open(folder_.Path().c_str(), 0));  // a folder

  std::string path = folder_.File("data");
  WriteWhole(path, "hello");
  // An unknown access opens the file but allows neither reading nor writing.
  EXPECT_DISK(vqDiskFileError::kBadAccessMode, file.Open(path.c_str(), 7));
  EXPECT_TRUE(file.IsReady());
  char byte;
  EXPECT_DISK(vqDiskFileError::kReadFailed, file.Read(&byte, 1));
  EXPECT_DISK(vqDiskFileError::kWriteFailed, file.Write("x", 1));

  EXPECT_DISK(vqDiskFileError::kNone, file.Open(path.c_str(), kDiskFileRead));
  EXPECT_EQ(5u, file.Size());
  EXPECT_STREQ(path.c_str(), file.Name());
  EXPECT_DISK(vqDiskFileError::kWriteFailed, file.Write("x", 1));
  EXPECT_DISK(vqDiskFileError::kNone, file.Open(path.c_str(), kDiskFileWrite));
  EXPECT_DISK(vqDiskFileError::kReadFailed, file.Read(&byte, 1));
  EXPECT_EQ("hello", ReadWhole(path));

  // Opening at the end appends.
  EXPECT_DISK(vqDiskFileError::kNone, file.Open(path.c_str(), kDiskFileWrite, kDiskFileAtEnd));
  EXPECT_EQ(5, file.Tell());
  EXPECT_DISK(vqDiskFileError::kNone, file.WriteText(" world").LastError());
  EXPECT_DISK(vqDiskFileError::kNone, file.Close());
  EXPECT_EQ("hello world", ReadWhole(path));
  EXPECT_STREQ("", file.Name());
}

TEST_F(DiskFileTest, ClosedFileRefusesEverything) {
  vqDiskFile file;
  char buffer[8];
  uint8_t byte;
  EXPECT_DISK(vqDiskFileError::kNotReady, file.Seek(0, 0));
  EXPECT_DISK(vqDiskFileError::kNotReady, file.Rewind());
  EXPECT_DISK(vqDiskFileError::kNotReady, file.SeekToEnd());
  EXPECT_EQ(-1, file.Tell());
  EXPECT_EQ(vqDiskFileError::kNotReady, file.LastError());
  EXPECT_EQ(-1, file.SeekTo(3));
  EXPECT_DISK(vqDiskFileError::kReadFailed, file.Read(buffer, 4));
  EXPECT_DISK(vqDiskFileError::kWriteFailed, file.Write("abcd", 4));
  EXPECT_DISK(vqDiskFileError::kReadFailed, file.ReadLine(buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
  EXPECT_DISK(vqDiskFileError::kReadFailed, file.ReadByte(&byte));
  EXPECT_DISK(vqDiskFileError::kNone, file.Flush());
  EXPECT_DISK(vqDiskFileError::kNone, file.Close());
  EXPECT_TRUE(file.AtEnd());  // a reading loop on a failed file ends
}

TEST_F(DiskFileTest, CreateTruncatesAndKeepsAnOverlongName) {
  std::string path = folder_.File("c");
  WriteWhole(path, "old contents");
  vqDiskFile file(path.c_str(), kDiskFileRead, kDiskFileCreate, 0);
  EXPECT_DISK(vqDiskFileError::kNone, file.LastError());
  EXPECT_EQ(0u, file.Size());
  EXPECT_TRUE(file.IsReadable() && file.IsWritable());
  EXPECT_EQ("", ReadWhole(path));
  EXPECT_DISK(vqDiskFileError::kCreateFailed, file.Create(folder_.File("no/such/dir").c_str()));
  EXPECT_FALSE(file.IsReady());

  // A name longer than the field is opened as given and kept cut to 1023 characters.
  std::string deep = folder_.Path();
  for (char c : std::string("mnop")) deep += "/" + std::string(250, c);
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  deep += "/" + std::string(100, 'q');
  ASSERT_GT(deep.size(), kDiskFileNameMax);
  EXPECT_DISK(vqDiskFileError::kNone, file.Create(deep.c_str()));
  EXPECT_EQ(deep.substr(0, kDiskFileNameMax), std::string(file.Name()));
}

// An overwrite inside the file must not move the kept size, or the next append leaves a hole.
TEST_F(DiskFileTest, OverwriteInsideThenAppendLeavesNoHole) {
  std::string path = folder_.File("size");
  vqDiskFile file;
  EXPECT_DISK(vqDiskFileError::kNone, file.Create(path.c_str()));
  EXPECT_DISK(vqDiskFileError::kNone, file.Write("0123456789", 10));
  EXPECT_DISK(vqDiskFileError::kNone, file.Write("abcd", 4, 2));
  EXPECT_EQ(10u, file.Size());
  EXPECT_DISK(vqDiskFileError::kNone, file.SeekToEnd());
  EXPECT_DISK(vqDiskFileError::kNone, file.WriteByte('!'));
  EXPECT_EQ(11u, file.Size());
  EXPECT_DISK(vqDiskFileError::kNone, file.Close());
  EXPECT_EQ(std::string("01abcd6789!"), ReadWhole(path));
}

// A file written piece after piece (a received file) costs the system one write per piece and
// no look at the position after each; the kept size still follows every write.
TEST_F(DiskFileTest, BackToBackWritesDoNotAskForThePosition) {
  std::string path = folder_.File("pieces");
  vqDiskFile file;
  ASSERT_EQ(vqDiskFileError::kNone, file.Create(path.c_str()));
  FileCallCounter counter;
  for (int i = 0; i < 100; ++i) {
    EXPECT_DISK(vqDiskFileError::kNone, file.Write("abcd", 4));
    EXPECT_EQ(4u * (i + 1), file.Size());
  }
  EXPECT_LE(FileCallCounter::seeks.load(), 1);
  // A write at a position, then one after it, and a read between writes keep their places.
  EXPECT_DISK(vqDiskFileError::kNone, file.Write("XY", 2, 1));
  EXPECT_DISK(vqDiskFileError::kNone, file.Write("Z", 1));
  EXPECT_EQ(400u, file.Size());
  char byte = 0;
  EXPECT_DISK(vqDiskFileError::kNone, file.Read(&byte, 1));
  EXPECT_EQ('a', byte);
  EXPECT_DISK(vqDiskFileError::kNone, file.Write("!", 1));
  EXPECT_DISK(vqDiskFileError::kNone, file.SeekToEnd());
  EXPECT_DISK(vqDiskFileError::kNone, file.Write("end", 3));
  EXPECT_EQ(403u, file.Size());
  EXPECT_DISK(vqDiskFileError::kNone, file.Close());
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "abcd";
  expected.replace(1, 4, "XYZa");
  expected[5] = '!';
  EXPECT_EQ(expected + "end", ReadWhole(path));
}

// A short write (a full disk) leaves the next write where the data really ends.
TEST_F(DiskFileTest, WriteAfterAShortWriteContinuesAtTheRealEnd) {
  std::string path = folder_.File("short");
  vqDiskFile file;
  ASSERT_EQ(vqDiskFileError::kNone, file.Create(path.c_str()));
  {
    FaultySystem faults;
    FaultySystem::writeBudget = 3;
    EXPECT_DISK(vqDiskFileError::kWriteFailed, file.Write("012345", 6));
    FaultySystem::writeBudget = -1;
  }
  EXPECT_DISK(vqDiskFileError::kNone, file.Write("abc", 3));
  EXPECT_EQ(6u, file.Size());
  EXPECT_DISK(vqDiskFileError::kNone, file.Close());
  EXPECT_EQ("012abc", ReadWhole(path));
}

TEST_F(DiskFileTest, ReadsAtPositionsAndEndOfFile) {
  std::string path = folder_.File("r");
  WriteWhole(path, "0123456789");
  vqDiskFile file;
  ASSERT_EQ(vqDiskFileError::kNone, file.Open(path.c_str(), kDiskFileReadWrite));
  char buffer[16] = {};
  EXPECT_DISK(vqDiskFileError::kNone, file.Read(buffer, 3, 5));
  EXPECT_EQ("567", std::string(buffer, 3));
  EXPECT_EQ(kDiskFileOpRead, file.LastOperation());
  // Ten bytes asked where two remain: end of file, with the two delivered.
  EXPECT_DISK(vqDiskFileError::kEndOfFile, file.Read(buffer, 10));
  EXPECT_EQ(2u, file.BytesRead());
  EXPECT_EQ("89", std::string(buffer, 2));
  EXPECT_TRUE(file.AtEnd());
  EXPECT_DISK(vqDiskFileError::kSeekFailed, file.Read(buffer, 1, -5));

  // A write right after a read lands where the read stopped.
  EXPECT_DISK(vqDiskFileError::kNone, file.Rewind());
  EXPECT_DISK(vqDiskFileError::kNone, file.Read(buffer, 3));
  EXPECT_DISK(vqDiskFileError::kNone, file.Write("X", 1));
  EXPECT_DISK(vqDiskFileError::kNone, file.Read(buffer, 1));
  EXPECT_EQ('4', buffer[0]);
  EXPECT_DISK(vqDiskFileError::kNone, file.Close());
  EXPECT_EQ("012X456789", ReadWhole(path));
}

TEST_F(DiskFileTest, SeekOriginsAndSeekTo) {
  std::string path = folder_.File("s");
  WriteWhole(path, "0123456789");
  vqDiskFile file;
  ASSERT_EQ(vqDiskFileError::kNone, file.Open(path.c_str(), kDiskFileRead));
  EXPECT_DISK(vqDiskFileError::kNone, file.Seek(-3, 2));
  EXPECT_EQ(7, file.Tell());
  EXPECT_DISK(vqDiskFileError::kSeekFailed, file.Seek(0, 3));
  EXPECT_DISK(vqDiskFileError::kSeekFailed, file.Seek(-20, 1));
  EXPECT_EQ(7, file.Tell());
  EXPECT_EQ(kDiskFileOpSeek, file.LastOperation());
  EXPECT_EQ(9, file.SeekTo(9));
  EXPECT_EQ(2, file.SeekTo(2));
  EXPECT_EQ(2, file.SeekTo(2));
  EXPECT_EQ(2, file.SeekTo(-1));
  EXPECT_FALSE(file.AtEnd());
  EXPECT_EQ(10, file.SeekTo(10));
  EXPECT_TRUE(file.AtEnd());
}

TEST_F(DiskFileTest, ReadLineCases) {
  struct Case {
    const char* name;
    std::string contents;
    size_t bufferSize;
    bool strip;
    std::string expected;  // bytes of the buffer up to and including the terminator
    bool atEnd;
  } cases[] = {
      {"crlf stripped", "ab\r\nnext", 16, true, std::string("ab\0\0\0", 5), false},
      {"crlf kept", "ab\r\nnext", 16, false, std::string("ab\r\n\0", 5), false},
      {"no final line feed", "xy", 16, true, std::string("xy\0", 3), true},
      {"empty file", "", 16, true, std::string("\0", 1), true},
      {"longer than the buffer", "abcdef\n", 4, true, std::string("abc\0", 4), false},
      {"one byte of room", "abc\n", 1, true, std::string("\0", 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder_.File("line");
    WriteWhole(path, c.contents);
    vqDiskFile file;
    ASSERT_EQ(vqDiskFileError::kNone, file.Open(path.c_str(), kDiskFileRead));
    std::string buffer(c.bufferSize + 8, '#');  // guard bytes after the room given
    EXPECT_DISK(vqDiskFileError::kNone, file.ReadLine(buffer.data(), c.bufferSize, '\n', c.strip));
    EXPECT_EQ(c.expected, buffer.substr(0, c.expected.size()));
    EXPECT_EQ(std::string(8, '#'), buffer.substr(c.bufferSize));
    EXPECT_EQ(c.atEnd, file.AtEnd());
  }
}

TEST_F(DiskFileTest, ReadLineWalksAFileAndRefusesNoRoom) {
  std::string path = folder_.File("lines");
  WriteWhole(path, "one\ntwo\n\nlast");
  vqDiskFile file;
  ASSERT_EQ(vqDiskFileError::kNone, file.Open(path.c_str(), kDiskFileRead));
  std::string lines;
  char buffer[8];
  while (!file.AtEnd()) {
    ASSERT_EQ(vqDiskFileError::kNone, file.ReadLine(buffer, sizeof buffer, '\n', true));
    lines += std::string(buffer) + "|";
  }
  EXPECT_EQ("one|two||last|", lines);
  // At the end: an empty line and no error.
  EXPECT_DISK(vqDiskFileError::kNone, file.ReadLine(buffer, sizeof buffer, '\n', true));
  EXPECT_STREQ("", buffer);
  char guard = '#';
  EXPECT_DISK(vqDiskFileError::kBufferOverflow, file.ReadLine(&guard, 0));
  EXPECT_EQ('#', guard);
  EXPECT_DISK(vqDiskFileError::kBufferOverflow, file.ReadLine(nullptr, 8));

  uint8_t byte = 0;
  ASSERT_EQ(vqDiskFileError::kNone, file.Rewind());
  EXPECT_DISK(vqDiskFileError::kNone, file.ReadByte(&byte));
  EXPECT_EQ('o', byte);
  ASSERT_EQ(vqDiskFileError::kNone, file.SeekToEnd());
  EXPECT_DISK(vqDiskFileError::kNone, file.ReadByte(&byte));  // end of file is not an error
  EXPECT_EQ(0u, file.BytesRead());
}

TEST_F(DiskFileTest, AttachTakesSizeAndStartsAtTheBeginning) {
  std::string path = folder_.File("a");
  WriteWhole(path, "attached");
  SysFileCell* cell = SysFileOpen(path.c_str(), 0);
  ASSERT_NE(nullptr, cell);
  SysFileSeek(cell, 4, kSysFileFromStart);
  vqDiskFile file;
  EXPECT_DISK(vqDiskFileError::kNone, file.Attach(cell, kDiskFileRead));
  EXPECT_EQ(8u, file.Size());
  EXPECT_EQ(0, file.Tell());
  EXPECT_STREQ("", file.Name());
  EXPECT_DISK(vqDiskFileError::kNullPointer, file.Attach(nullptr, kDiskFileRead));
  EXPECT_FALSE(file.IsReady());
}


// A file opened for appending (the log) writes at the end the file has at each write, also after
// another writer's bytes: the position and the kept size follow that end, never a count of our
// own bytes from the start.
TEST_F(DiskFileTest, AttachedAppendingFileKeepsPositionAndSizeAtTheRealEnd) {
  std::string path = folder_.File("log");
  WriteWhole(path, "0123456789");
  vqDiskFile file;
  ASSERT_EQ(vqDiskFileError::kNone,
            file.Attach(SysFileOpenAppend(path.c_str(), nullptr, 0, nullptr, nullptr),
                        kDiskFileWrite));
  EXPECT_EQ(10u, file.Size());
  EXPECT_EQ(10, file.Tell());

  EXPECT_DISK(vqDiskFileError::kNone, file.Write("abcde", 5));
  EXPECT_EQ(15u, file.Size());
  EXPECT_EQ(15, file.Tell());

  SysFileCell* other = SysFileOpenAppend(path.c_str(), nullptr, 0, nullptr, nullptr);
  ASSERT_NE(nullptr, other);
  ASSERT_EQ(7u, SysFileWrite(other, "OTHER\r\n", 7));
  EXPECT_EQ(0, SysFileClose(other));

  EXPECT_DISK(vqDiskFileError::kNone, file.Write("xyz", 3));
  EXPECT_DISK(vqDiskFileError::kNone, file.Write("!", 1));
  EXPECT_EQ(26u, file.Size());
  EXPECT_EQ(26, file.Tell());
  EXPECT_DISK(vqDiskFileError::kNone, file.Close());
  EXPECT_EQ("0123456789abcdeOTHER\r\nxyz!", ReadWhole(path));
}
// Faults of the system: a full disk, a failing fsync and a failing close are reported, never
// turned into success.
TEST_F(DiskFileTest, SystemFaultsAreReported) {
  std::string path = folder_.File("f");
  vqDiskFile file;
  ASSERT_EQ(vqDiskFileError::kNone, file.Create(path.c_str()));
  FaultySystem faults;

  FaultySystem::writeBudget = 6;
  EXPECT_DISK(vqDiskFileError::kWriteFailed, file.Write("0123456789", 10));
  EXPECT_EQ(6u, file.BytesWritten());
  EXPECT_EQ(6u, file.Size());  // the kept size covers what did reach the file
  FaultySystem::writeBudget = -1;

  FaultySystem::failFsync = true;
  EXPECT_DISK(vqDiskFileError::kFlushFailed, file.Flush());
  EXPECT_DISK(vqDiskFileError::kFlushFailed, file.Rewind(true));
  FaultySystem::failFsync = false;

  FaultySystem::failClose = true;
  EXPECT_DISK(vqDiskFileError::kCloseFailed, file.Close());
  EXPECT_EQ(vqDiskFileError::kCloseFailed, file.LastError());
  EXPECT_FALSE(file.IsReady());
  FaultySystem::failClose = false;
  EXPECT_DISK(vqDiskFileError::kNone, file.Close());  // the handle was released; nothing left
  EXPECT_EQ("012345", ReadWhole(path));
}

}  // namespace
