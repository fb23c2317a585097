// vqDatabase: the file format byte for byte, opening and validating headers, reads and writes.
#include "support/database/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "db_test_helper.h"
#include "support/platform/positional_io.h"
#include "support/text/crc32.h"

namespace {

// One row for each revision. For A to D a block is four bytes longer than its header plus the data
// (20 + 10 + 4 = 34, 32 + 10 + 4 = 46); for 0 and E it is exactly the sum (20 + 10 = 30).
struct RevisionCase {
  char letter;         // as passed to Create
  char stored;         // byte at offset 41
  size_t headerSize;   // file header
  size_t blockHeader;  // data offset within a block
  uint32_t block10;    // block length of Allocate(10)
};

// The letter passed in and the byte stored can differ: lower case is stored as upper case, and
// letter 0 leaves a zero byte rather than a character.
const RevisionCase kRevisions[] = {
    {0, 0, 50, 20, 30},        {'A', 'A', 50, 20, 34},  {'b', 'B', 62, 20, 34},
    {'C', 'C', 62, 32, 46},    {'D', 'D', 86, 32, 46},  {'E', 'E', 86, 20, 30},
    {'x', 'E', 86, 20, 30},  // an unknown letter gives the default
};

// Builds the whole header from zeros, so each byte not set here must also be zero in the file. The
// heap start is derived: with revision E and a static area of 7 it is 86 + 7 = 93.
std::vector<uint8_t> ExpectedHeader(const RevisionCase& c, uint64_t staticSize, uint64_t freeSpace,
                                    uint64_t highest, uint64_t allocated) {
  std::vector<uint8_t> bytes(c.headerSize, 0);
  Put64(&bytes, 0, 0);
  Put64(&bytes, 8, freeSpace);
  Put64(&bytes, 16, c.headerSize + staticSize);
  Put64(&bytes, 24, highest);
  // Nine bytes fill offsets 32 to 40 without a terminator, because the revision letter follows
  // directly at 41.
  std::memcpy(bytes.data() + 32, "VQDBASE64", 9);
  bytes[41] = static_cast<uint8_t>(c.stored);
  Put64(&bytes, 42, 4400);
  // Only the 86-byte header has counters. A 62-byte header ends exactly where they would begin, so
  // writing them there would run past the vector.
  if (c.headerSize == 86) Put64(&bytes, 62, allocated);
  return bytes;
}

// Each revision is checked in two steps, first the empty file and then the file with one block.
// The rounds share one path, so Create must leave nothing of the previous round's file behind.
TEST(DatabaseFormat, NewFileAndFirstBlockForEveryRevision) {
  ScratchFolder dir;
  for (const RevisionCase& c : kRevisions) {
    SCOPED_TRACE(std::string("revision ") + (c.stored ? c.stored : '0'));
    const std::string path = dir.File("golden.vqd");
    const uint64_t staticSize = 7;
    // Blocks begin right after the static area. For E that is 93, so the first block's data is at
    // 113 and the file ends at 123 after Allocate(10).
    const uint64_t heapStart = c.headerSize + staticSize;
    {
      vqDatabase db;
      ASSERT_DB_OK(db.Create(path.c_str(), staticSize, c.letter));
      EXPECT_EQ(c.headerSize, db.HeaderSize());
      EXPECT_EQ(c.blockHeader, db.BlockHeaderSize());
      ASSERT_DB_OK(db.Close());
    }
    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(heapStart, bytes.size());
    std::vector<uint8_t> header(bytes.begin(), bytes.begin() + c.headerSize);
    EXPECT_EQ(ExpectedHeader(c, staticSize, heapStart, 0, 0), header);

    vqDatabase db;
    ASSERT_DB_OK(db.Open(path.c_str(), true));
    const uint64_t data = db.Allocate(10, kAllocFirstFit);
    EXPECT_EQ(heapStart + c.blockHeader, data);
    // The file is closed before its bytes are read, so the comparison sees the final header and
    // not one still held in memory.
    ASSERT_DB_OK(db.Close());
    bytes = ReadBytes(path);
    ASSERT_EQ(heapStart + c.block10, bytes.size());
    header.assign(bytes.begin(), bytes.begin() + c.headerSize);
    // The highest block is recorded by the address of its header, which for the first block is the
    // heap start, not by the data address that Allocate returned.
    EXPECT_EQ(ExpectedHeader(c, staticSize, heapStart + c.block10, heapStart, 1), header);
    // The block header: check word, length, 'N', link 0 (and zero lock bytes for C and D).
    EXPECT_EQ(0xFEFEu, Get32(bytes, heapStart));
    EXPECT_EQ(c.block10, Get32(bytes, heapStart + 4));
    EXPECT_EQ(static_cast<uint32_t>('N'), Get32(bytes, heapStart + 8));
    EXPECT_EQ(0u, Get64(bytes, heapStart + 12));
  }
}

// With no blocks yet the file ends at its heap start, so the length on disk must be 86 + 65025 =
// 65111.
TEST(DatabaseFormat, ProgramSizedStaticArea) {
  ScratchFolder dir;
  const std::string path = dir.File("data.ihd");
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 65025, 'E'));
  EXPECT_EQ(86u + 65025u, db.HeapStart());
  ASSERT_DB_OK(db.Close());
  EXPECT_EQ(86 + 65025, DatabaseFileLength(path.c_str()));
  EXPECT_EQ(1, DatabaseFileExists(path.c_str()));
  EXPECT_EQ(0, DatabaseFileExists(dir.File("missing").c_str()));
}

// Codes 0 to 89 have texts of their own. 90 and -1 lie just outside on either side and must give
// the fallback text instead of reading beyond the table.
TEST(DatabaseErrors, TextsAndOutOfRangeCodes) {
  EXPECT_STREQ("Database exception: No exception reported", vqDatabaseErrorText(0));
  EXPECT_STREQ("Database exception: Synchronization Error",
               vqDatabaseErrorText(vqDatabaseError::kSynchronization));
  EXPECT_STREQ("Database exception: Error deleting file", vqDatabaseErrorText(89));
  EXPECT_STREQ("Database exception: Invalid error code reported", vqDatabaseErrorText(90));
  EXPECT_STREQ("Database exception: Invalid error code reported", vqDatabaseErrorText(-1));
  for (int code = 0; code < kDatabaseErrorCount; ++code) {
    // 20 is the length of the common prefix including its trailing space, so only the prefix is
    // compared.
    EXPECT_EQ(0, std::strncmp(vqDatabaseErrorText(code), "Database exception: ", 20)) << code;
  }
}

// A valid revision-E file with two blocks, the second freed; returns its bytes.
std::vector<uint8_t> MakeSmallFile(const std::string& path) {
  vqDatabase db;
  // EXPECT is used here because the ASSERT macros return without a value, which a function
  // returning a vector cannot do.
  EXPECT_EQ(vqDatabaseError::kNoError, db.Create(path.c_str(), 0, 'E'));
  EXPECT_NE(0u, db.Allocate(10, kAllocFirstFit));
  // The first block takes 20 + 10 bytes from 86, so this one begins at 116 and its data at 136.
  uint64_t second = db.Allocate(20, kAllocFirstFit);
  EXPECT_TRUE(db.DeleteBlock(second, false));
  EXPECT_EQ(vqDatabaseError::kNoError, db.Close());
  return ReadBytes(path);
}

// The damage is a plain function pointer, so the lambdas in the table cannot capture anything;
// each edits the bytes of a fresh file.
struct OpenCase {
  const char* name;
  void (*damage)(std::vector<uint8_t>* bytes);
  vqDatabaseError expected;
};

// Each row breaks one rule of the header. Seventy bytes hold the fields up to 62 but not the full
// 86 that revision E needs. The addresses close to the top of the 64-bit range would wrap if a
// small length were added to them before comparing.
const OpenCase kOpenCases[] = {
    {"wrong signature", [](std::vector<uint8_t>* b) { (*b)[36] = 'X'; },
     vqDatabaseError::kWrongFileType},
    {"ten-byte file", [](std::vector<uint8_t>* b) { b->resize(10); },
     vqDatabaseError::kBadFileHeader},
    {"counters cut off", [](std::vector<uint8_t>* b) { b->resize(70); },
     vqDatabaseError::kBadFileHeader},
    {"empty file", [](std::vector<uint8_t>* b) { b->clear(); }, vqDatabaseError::kBadFileHeader},
    {"heap start inside the header", [](std::vector<uint8_t>* b) { Put64(b, 16, 40); },
     vqDatabaseError::kBadHeapStart},
    {"heap start beyond any file", [](std::vector<uint8_t>* b) { Put64(b, 16, ~0ull - 5); },
     vqDatabaseError::kBadHeapStart},
    {"free space below heap start",
     [](std::vector<uint8_t>* b) {
       Put64(b, 16, 4000);  // longer than the file, so no length repair can mend it
       Put64(b, 8, 3000);
     },
     vqDatabaseError::kBadFreeSpace},
    {"free space beyond any file", [](std::vector<uint8_t>* b) { Put64(b, 8, ~0ull); },
     vqDatabaseError::kBadFreeSpace},
};

// A refused Open must leave the object as if it had never been opened and the file byte for byte
// as it was. The file is made anew for each case, so damage does not add up.
TEST(DatabaseOpen, DamagedHeadersAreRefusedAndNeverWritten) {
  ScratchFolder dir;
  const std::string path = dir.File("damaged.vqd");
  for (const OpenCase& c : kOpenCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = MakeSmallFile(path);
    c.damage(&bytes);
    WriteBytes(path, bytes);
    vqDatabase db;
    EXPECT_DB(c.expected, db.Open(path.c_str(), true));
    EXPECT_FALSE(db.IsOpen());
    EXPECT_STREQ("closed.vqd", db.Name());
    EXPECT_EQ(0u, db.Allocate(4, kAllocFirstFit));
    // Closing an object that holds no file is not an error.
    EXPECT_DB(vqDatabaseError::kNoError, db.Close());
    EXPECT_EQ(bytes, ReadBytes(path));
  }
}

// A null or overlong path is told apart from a path the system refuses: the first two give
// kInvalidPath, a missing file gives kOpenFile and a missing parent folder gives kCreateFile.
TEST(DatabaseOpen, MissingFileAndNames) {
  ScratchFolder dir;
  vqDatabase db;
  EXPECT_DB(vqDatabaseError::kOpenFile, db.Open(dir.File("none.vqd").c_str(), true));
  EXPECT_DB(vqDatabaseError::kInvalidPath, db.Open(nullptr, true));
  EXPECT_DB(vqDatabaseError::kInvalidPath, db.Create(std::string(2000, 'a').c_str(), 0, 'E'));
  EXPECT_DB(vqDatabaseError::kCreateFile, db.Create(dir.File("no/such/dir").c_str(), 0, 'E'));
  EXPECT_FALSE(db.IsOpen());
}

// The free-space address must never lie before the end of the file, or the next append would
// overwrite what is there. For a recorded address of 156 and 13 extra bytes it becomes 169, and
// the next block's data starts at 189.
TEST(DatabaseOpen, LongerFileMovesTheFreeSpaceAddress) {
  ScratchFolder dir;
  const std::string path = dir.File("longer.vqd");
  std::vector<uint8_t> bytes = MakeSmallFile(path);
  const uint64_t recorded = Get64(bytes, 8);
  bytes.resize(bytes.size() + 13, 0xAB);
  WriteBytes(path, bytes);
  {
    // Read-only: the address moves in memory, the file stays as it was.
    vqDatabase db;
    ASSERT_DB_OK(db.Open(path.c_str(), false));
    EXPECT_EQ(recorded + 13, db.FreeSpaceAddress());
    ASSERT_DB_OK(db.Close());
    EXPECT_EQ(bytes, ReadBytes(path));
  }
  vqDatabase db;
  ASSERT_DB_OK(db.Open(path.c_str(), true));
  // The database is still open here, so the corrected address can only have come from Open itself.
  EXPECT_EQ(recorded + 13, Get64(ReadBytes(path), 8));  // written at once
  // The next block goes after the foreign bytes, not over them.
  EXPECT_EQ(recorded + 13 + 20, db.Allocate(1, kAllocAppend));
}

// The lock header is never read, but a file whose lock header holds other bytes than zeros keeps
// them: the header is written back with them (in one write with the counters).
TEST(DatabaseOpen, LockHeaderBytesAreKeptAsFound) {
  ScratchFolder dir;
  // Revisions 0 and A are left out because their header ends at 50, where these twelve bytes would
  // begin.
  for (char revision : {'B', 'C', 'D', 'E'}) {
    SCOPED_TRACE(revision);
    const std::string path = dir.File("lock.vqd");
    {
      vqDatabase db;
      ASSERT_DB_OK(db.Create(path.c_str(), 0, revision));
    }
    std::vector<uint8_t> bytes = ReadBytes(path);
    // Gives 0x11, 0x22 and so on up to 0xCC. The values are all different and none is zero, so
    // bytes that were cleared, shifted or swapped would show.
    for (size_t i = 50; i < 62; ++i) bytes[i] = static_cast<uint8_t>(0x11 * (i - 49));
    WriteBytes(path, bytes);
    vqDatabase db;
    ASSERT_DB_OK(db.Open(path.c_str(), true));
    // Allocating and deleting changes the header, which forces it to be written back; opening and
    // closing alone would not prove that the bytes are kept.
    const uint64_t block = db.Allocate(10, kAllocFirstFit);
    ASSERT_NE(0u, block);
    ASSERT_TRUE(db.DeleteBlock(block, false));
    ASSERT_DB_OK(db.Close());
    const std::vector<uint8_t> after = ReadBytes(path);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 50, bytes.begin() + 62),
              std::vector<uint8_t>(after.begin() + 50, after.begin() + 62));
    // For B and C the header ends at 62, so offsets 62 and 70 would already be block bytes.
    if (revision == 'D' || revision == 'E') {
      // Deleting does not lower this count: it covers freed blocks too, and the deleted count says
      // how many of them are free.
      EXPECT_EQ(1u, Get64(after, 62));  // allocated
      EXPECT_EQ(1u, Get64(after, 70));  // deleted
    }
  }
}

// A block appended just before a crash that kept its bytes but not the new file header: the
// file is longer than its free-space address. Opened read-only, the block scan (which re-reads
// the header) still reaches it; opened for writing, the header is mended and so does it.
TEST(DatabaseOpen, BlockBeyondTheRecordedFreeSpaceIsScanned) {
  ScratchFolder dir;
  const std::string path = dir.File("crashed.vqd");
  std::vector<uint64_t> blocks;
  std::vector<uint8_t> oldHeader;
  {
    vqDatabase db;
    ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
    // Allocate returns the data address but the scan returns header addresses, so the 20-byte
    // block header is taken off.
    blocks.push_back(db.Allocate(10, kAllocAppend) - 20);
    blocks.push_back(db.Allocate(20, kAllocAppend) - 20);
    // Brings the header on disk up to the second block; the copy taken next is the state a crash
    // would have left.
    ASSERT_DB_OK(db.Flush());
    const std::vector<uint8_t> bytes = ReadBytes(path);
    oldHeader.assign(bytes.begin(), bytes.begin() + 86);
    blocks.push_back(db.Allocate(30, kAllocAppend) - 20);
    ASSERT_DB_OK(db.Close());
  }
  std::vector<uint8_t> bytes = ReadBytes(path);
  // The third block's 20 + 30 bytes stay in the file while the old header's free-space address is
  // 50 too low.
  std::copy(oldHeader.begin(), oldHeader.end(), bytes.begin());
  WriteBytes(path, bytes);
  // The read-only pass has to come first. Opening for writing mends the header on disk, and a
  // read-only pass after that would no longer meet the stale one.
  for (bool writable : {false, true}) {
    SCOPED_TRACE(writable ? "writable" : "read-only");
    vqDatabase db;
    ASSERT_DB_OK(db.Open(path.c_str(), writable));
    EXPECT_EQ(bytes.size(), db.GetFreeSpace());
    std::vector<uint64_t> found;
    // Adding one steps past the header just found, so the scan moves on to the next block instead
    // of returning the same one.
    for (uint64_t at = db.FindNextBlock(0); at != 0; at = db.FindNextBlock(at + 1)) {
      found.push_back(at);
      ASSERT_LE(found.size(), 3u);
    }
    EXPECT_EQ(blocks, found);
    EXPECT_EQ(0, db.RefreshHeader());
  }
}

// Address 3 is inside the file header and 1 << 40 is far past the end, so both are given up at
// Open. 90 is within the heap, which starts at 86, but no block begins there.
TEST(DatabaseOpen, ChainHeadOutsideTheHeapIsAbandoned) {
  ScratchFolder dir;
  const std::string path = dir.File("head.vqd");
  for (uint64_t head : {uint64_t{3}, uint64_t{1} << 40, uint64_t{90}}) {
    SCOPED_TRACE(head);
    std::vector<uint8_t> bytes = MakeSmallFile(path);
    Put64(&bytes, 0, head);
    WriteBytes(path, bytes);
    vqDatabase db;
    ASSERT_DB_OK(db.Open(path.c_str(), true));
    if (head == 90) {
      EXPECT_EQ(90u, db.ChainHead());  // inside the heap: judged when walked
    } else {
      EXPECT_EQ(kDbChainAbandoned, db.ChainHead());
    }
    // Taken before Allocate, which moves the free-space address.
    const uint64_t end = db.FreeSpaceAddress();
    // The request is exactly the size of the freed block, so a usable chain would give 136. With
    // none of these heads can that block be reached, and the new one is appended instead.
    EXPECT_EQ(end + 20, db.Allocate(20, kAllocFirstFit));
  }
}

// Follows the file position through a series of calls, each relying on where the one before left
// it, so the order of the steps matters.
TEST(DatabaseIo, PositionReadWriteVerifyAndChecksum) {
  ScratchFolder dir;
  const std::string path = dir.File("io.vqd");
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
  const uint64_t a = db.Allocate(16, kAllocFirstFit);
  EXPECT_EQ(static_cast<int64_t>(a), db.Tell());  // left at the new data
  ASSERT_DB_OK(db.Write("0123456789", 10, kDbCurrentPosition, false, true));
  ASSERT_DB_OK(db.Write("abcdef", 6));  // continues where the last write ended
  // This allocation moves the position to its own data, which is why the read below names its
  // address.
  const uint64_t b = db.Allocate(8, kAllocFirstFit);
  ASSERT_DB_OK(db.Write("ZZZZZZZZ", 8, b, true, true));
  char buffer[16];
  ASSERT_DB_OK(db.Read(buffer, 16, a));
  EXPECT_EQ(0, std::memcmp(buffer, "0123456789abcdef", 16));
  EXPECT_EQ(static_cast<int64_t>(a + 16), db.Tell());
  // The position is at a + 16, so six back is a + 10, where the second write began.
  ASSERT_DB_OK(db.Seek(-6, 1));
  ASSERT_DB_OK(db.Read(buffer, 6));
  EXPECT_EQ(0, std::memcmp(buffer, "abcdef", 6));
  // A position before the start of the file and an origin other than 0, 1 or 2 are different
  // errors.
  EXPECT_DB(vqDatabaseError::kFilePosition, db.Seek(-1, 0));
  EXPECT_DB(vqDatabaseError::kSeekFile, db.Seek(0, 3));
  ASSERT_DB_OK(db.Seek(0, 2));
  EXPECT_EQ(static_cast<int64_t>(db.FreeSpaceAddress()), db.Tell());
  EXPECT_DB(vqDatabaseError::kReadFile, db.Read(buffer, 4));  // at the end of the file
  const uint32_t expected = Crc32("0123456789abcdef", 16);
  EXPECT_EQ(expected, db.Checksum(16, a, true));
  EXPECT_EQ(expected, db.Checksum(16, a, false));
  // Only 8 bytes remain from this address, so 64 cannot be read. Zero is also a possible checksum,
  // and LastError is what tells a failure from a real value.
  EXPECT_EQ(0u, db.Checksum(64, db.FreeSpaceAddress() - 8, false));
  EXPECT_DB(vqDatabaseError::kReadFile, db.LastError());
  ASSERT_DB_OK(db.Close());

  ASSERT_DB_OK(db.Open(path.c_str(), false));
  EXPECT_DB(vqDatabaseError::kCannotWrite, db.Write("x", 1, a));
  // Allocate and DeleteBlock return no error code, only 0 or false; the reason has to be asked for
  // through LastError.
  EXPECT_EQ(0u, db.Allocate(1, kAllocFirstFit));
  EXPECT_DB(vqDatabaseError::kCannotWrite, db.LastError());
  EXPECT_FALSE(db.DeleteBlock(a, false));
  ASSERT_DB_OK(db.Close());
  EXPECT_DB(vqDatabaseError::kNotReady, db.Read(buffer, 1, a));
  EXPECT_EQ(-1, db.Tell());
}

// The static area of 100 puts the first header at 186, the second at 186 + 25 = 211 and the third
// at 211 + 60 = 271.
TEST(DatabaseIo, FindNextBlockWalksEveryBlockAndSkipsDamage) {
  ScratchFolder dir;
  const std::string path = dir.File("scan.vqd");
  std::vector<uint64_t> blocks;
  {
    vqDatabase db;
    ASSERT_DB_OK(db.Create(path.c_str(), 100, 'E'));
    EXPECT_EQ(0u, db.FindNextBlock(0));  // no blocks
    // Uneven sizes, including an empty block, keep the headers off any regular spacing that a scan
    // could rely on by chance.
    for (uint32_t size : {5u, 40u, 0u, 17u}) blocks.push_back(db.Allocate(size, 0) - 20);
    ASSERT_TRUE(db.DeleteBlock(blocks[1] + 20, false));
    ASSERT_DB_OK(db.Close());
  }
  // Damage the third block's check word: the scan resynchronises on the fourth.
  Poke32(path, blocks[2], 0x1234);
  vqDatabase db;
  ASSERT_DB_OK(db.Open(path.c_str(), false));
  std::vector<uint64_t> found;
  for (uint64_t at = db.FindNextBlock(0); at != 0; at = db.FindNextBlock(at + 1)) {
    found.push_back(at);
    ASSERT_LT(found.size(), 10u);
  }
  // The freed block is still found, since its header stays valid; only the block with the broken
  // check word is missing.
  EXPECT_EQ((std::vector<uint64_t>{blocks[0], blocks[1], blocks[3]}), found);
  // The last call of the loop found nothing, yet the position is still at the last block found: a
  // scan without a result does not move it.
  EXPECT_EQ(static_cast<int64_t>(blocks[3]), db.Tell());
  EXPECT_EQ(0u, db.FindNextBlock(db.FreeSpaceAddress()));
}

// A file cut short of its free-space address (a crash that kept the header but not the end of
// the file): every block header still inside the file is found, however close to the cut.
TEST(DatabaseIo, FindNextBlockScansAFileCutShort) {
  ScratchFolder dir;
  const std::string path = dir.File("cut.vqd");
  // Four blocks of 37 bytes end at 234. Cutting 10 leaves the last header (197 to 217) whole;
  // cutting 37 removes that block entirely. In the third case 12086 - 100 = 11986 is exactly where
  // the header of the block at 11966 ends.
  struct Case {
    int blocks;
    uint32_t size;
    size_t cut;  // bytes removed from the end
  } cases[] = {{4, 17, 10}, {4, 17, 37}, {300, 20, 100}, {300, 20, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.blocks) + " blocks, cut " + std::to_string(c.cut));
    std::vector<uint64_t> blocks;
    {
      vqDatabase db;
      ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
      for (int i = 0; i < c.blocks; ++i) blocks.push_back(db.Allocate(c.size, 0) - 20);
      ASSERT_DB_OK(db.Close());
    }
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.resize(bytes.size() - c.cut);
    WriteBytes(path, bytes);
    std::vector<uint64_t> expected;
    for (uint64_t at : blocks) {
      // A block counts as soon as its 20 header bytes are inside the file, even when its data is
      // cut off. With 5000 bytes removed, 175 of the 300 blocks remain.
      if (at + 20 <= bytes.size()) expected.push_back(at);
    }
    vqDatabase db;
    ASSERT_DB_OK(db.Open(path.c_str(), false));
    std::vector<uint64_t> found;
    for (uint64_t at = db.FindNextBlock(0); at != 0; at = db.FindNextBlock(at + 1)) {
      found.push_back(at);
      ASSERT_LE(found.size(), blocks.size());
    }
    EXPECT_EQ(expected, found);
  }
}

// The system may move fewer bytes than asked, or be interrupted before moving any: every
// positioned transfer finishes the job (here each call moves at most 3 bytes, and every other
// call is interrupted).
int gChoppyCalls = 0;
// Both calls share one counter, so the interruptions alternate over reads and writes together.
const PositionalIoCalls kChoppyCalls = {
    [](int fd, void* buffer, size_t length, int64_t offset) -> int64_t {
      // Even calls fail and odd ones move bytes, so a retry straight after an interruption makes
      // progress. A caller that took EINTR for a real error would fail at once.
      if (++gChoppyCalls % 2 == 0) {
        errno = EINTR;
        return -1;
      }
      // The caller must advance its buffer and offset by the returned count. The 39-byte text of
      // the test below needs 13 such transfers.
      return PositionalIoRealCalls().pread(fd, buffer, length < 3 ? length : 3, offset);
    },
    [](int fd, const void* buffer, size_t length, int64_t offset) -> int64_t {
      if (++gChoppyCalls % 2 == 0) {
        errno = EINTR;
        return -1;
      }
      return PositionalIoRealCalls().pwrite(fd, buffer, length < 3 ? length : 3, offset);
    }};

TEST(DatabaseIo, ShortAndInterruptedTransfersAreCompleted) {
  ScratchFolder dir;
  const std::string path = dir.File("choppy.vqd");
  const std::string text = "a record longer than one short transfer";
  {
    // The destructor restores the real calls even when an ASSERT leaves the block early. It is
    // declared before the database, so the database is destroyed first, with the short calls still
    // in place.
    struct Choppy {
      Choppy() { PositionalIoSetCalls(&kChoppyCalls); }
      ~Choppy() { PositionalIoSetCalls(nullptr); }
    } choppy;
    vqDatabase db;
    ASSERT_DB_OK(db.Create(path.c_str(), 5, 'D'));
    const uint64_t a = db.Allocate(static_cast<uint32_t>(text.size()), kAllocAppend);
    ASSERT_NE(0u, a);
    ASSERT_DB_OK(db.Write(text.data(), text.size(), a, false, true));
    const uint64_t b = db.Allocate(7, kAllocAppend);
    ASSERT_TRUE(db.DeleteBlock(b, false));
    // Reusing the freed block requires its header and the chain to have been read back whole
    // through the short calls.
    EXPECT_EQ(b, db.Allocate(7, kAllocFirstFit));
    std::string back(text.size(), '\0');
    ASSERT_DB_OK(db.Read(back.data(), back.size(), a));
    EXPECT_EQ(text, back);
    // Revision D has a 32-byte block header, so the block begins 32 before its data.
    EXPECT_EQ(a - 32, db.FindNextBlock(0));
    ASSERT_DB_OK(db.Close());
  }
  // Shows that the replaced calls were really used; otherwise the test would pass without having
  // tested anything.
  EXPECT_GT(gChoppyCalls, 100);
  vqDatabase db;
  ASSERT_DB_OK(db.Open(path.c_str(), false));
  // Three allocations but two blocks: taking a freed block again does not raise the count.
  EXPECT_EQ(2u, db.AllocatedCount());
  std::string back(text.size(), '\0');
  // The data address worked out by hand: file header 86, static area 5, block header 32, which is
  // 123. It is read through the real calls, so the bytes on disk themselves are checked.
  ASSERT_DB_OK(db.Read(back.data(), back.size(), 86 + 5 + 32));
  EXPECT_EQ(text, back);
}

TEST(DatabaseIo, BlockHeaderValidity) {
  // The low byte of the kind is the block's letter. A second letter above it is accepted with 'V'
  // when it is 'S' or 'W', but not 'Q', and not with 'N'. Bit 16 may be set as well, while a bit
  // in the top byte makes the header invalid.
  struct Case {
    uint32_t check;
    uint32_t kind;
    bool valid;
  } cases[] = {
      {0xFEFE, 'N', true},           {0xFEFE, 'D', true},          {0xFEFE, 'R', true},
      {0xFEFE, 'B', true},           {0xFEFE, 'X', false},         {0xFEFF, 'N', false},
      {0xFEFE, 'S' * 256 + 'V', true}, {0xFEFE, 'W' * 256 + 'V', true},
      {0xFEFE, 'Q' * 256 + 'V', false}, {0xFEFE, 'N' * 256 + 'N', false},
      {0xFEFE, 0x00010000u + 'N', true}, {0xFEFE, 0x01010000u + 'N', false},
  };
  for (const Case& c : cases) {
    BlockHeader header;
    header.checkWord = c.check;
    header.length = 20;
    header.kind = c.kind;
    header.value = 0;
    EXPECT_EQ(c.valid, vqDatabase::IsValidBlockHeader(header)) << std::hex << c.kind;
  }
}

// A failed allocation must put back the free-space address, the highest block and the count;
// otherwise later blocks would leave a gap or the header would name a block that was never
// finished.
TEST(DatabaseFaults, FailedAllocationRestoresTheHeader) {
  ScratchFolder dir;
  const std::string path = dir.File("faults.vqd");
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
  const uint64_t keep = db.Allocate(30, kAllocFirstFit);
  ASSERT_NE(0u, keep);
  // Fail at each write of an append: the end marker, then the block header.
  for (int allowed = 0; allowed < 2; ++allowed) {
    SCOPED_TRACE(allowed);
    // Taken anew in each round, so each failure is compared with the state just before it.
    const uint64_t freeSpace = db.FreeSpaceAddress();
    const uint64_t highest = db.HighestBlock();
    const uint64_t allocated = db.AllocatedCount();
    {
      FailWritesAfter fail(allowed);
      EXPECT_EQ(0u, db.Allocate(10, kAllocFirstFit));
    }
    EXPECT_DB(vqDatabaseError::kWriteFile, db.LastError());
    EXPECT_EQ(freeSpace, db.FreeSpaceAddress());
    EXPECT_EQ(highest, db.HighestBlock());
    EXPECT_EQ(allocated, db.AllocatedCount());
  }
  // The length field has 32 bits: UINT32_MAX - 10 plus the 20-byte header would wrap to 9 and pass
  // for a tiny block.
  EXPECT_EQ(0u, db.Allocate(UINT32_MAX - 10, kAllocFirstFit));  // block length would wrap
  EXPECT_DB(vqDatabaseError::kBlockAllocation, db.LastError());
  const uint64_t next = db.Allocate(10, kAllocFirstFit);
  // The first block's 30 data bytes and the next 20-byte header make 50, so the new block follows
  // it directly.
  EXPECT_EQ(keep + 50, next);  // nothing was lost or skipped
}

// An allocation whose header write failed leaves the header unwritten: Close writes it, and
// reports when that fails too.
TEST(DatabaseFaults, CloseReportsAFailedHeaderWriteAndReleasesTheFile) {
  ScratchFolder dir;
  const std::string path = dir.File("close.vqd");
  vqDatabase db;
  ASSERT_DB_OK(db.Create(path.c_str(), 0, 'E'));
  int writesBeforeHeader = 0;
  {
    // The limit is high enough that nothing fails; this run only counts an allocation's writes, so
    // the test does not depend on a fixed number.
    FailWritesAfter count(1000);
    ASSERT_NE(0u, db.Allocate(10, kAllocFirstFit));
    writesBeforeHeader = count.Used() - 1;  // the header is an allocation's last write
  }
  {
    FailWritesAfter fail(writesBeforeHeader);
    // The block itself was written, so Allocate still succeeds; only the header write failed, and
    // Close has to try it again.
    ASSERT_NE(0u, db.Allocate(10, kAllocFirstFit));
    ASSERT_EQ(1, fail.WritesFailed());
    EXPECT_DB(vqDatabaseError::kWriteFile, db.Close());
  }
  EXPECT_FALSE(db.IsOpen());
  EXPECT_STREQ("closed.vqd", db.Name());
  // The block reached the file but its header did not, so the file is longer than its recorded
  // free space; Open accepts that and mends it.
  ASSERT_DB_OK(db.Open(path.c_str(), true));  // the object is usable again
  {
    FailWritesAfter fail(0);
    // Nothing has changed since Open, yet Flush must still write and report that it could not.
    EXPECT_DB(vqDatabaseError::kWriteFile, db.Flush());
  }
}

// Reads that return one flipped bit, as a failing disk might.
int64_t FlippingPread(int fd, void* buffer, size_t length, int64_t offset) {
  int64_t n = PositionalIoRealCalls().pread(fd, buffer, length, offset);
  // A failed or empty read is passed on as it is; otherwise only the first byte of each call is
  // altered.
  if (n > 0) static_cast<uint8_t*>(buffer)[0] ^= 0x01;
  return n;
}

TEST(DatabaseFaults, VerifiedWriteReportsBytesThatReadBackDifferently) {
  ScratchFolder dir;
  vqDatabase db;
  ASSERT_DB_OK(db.Create(dir.File("verify.vqd").c_str(), 0, 'E'));
  const uint64_t a = db.Allocate(8, kAllocFirstFit);
  // The same kind of write with honest reads, showing that verifying succeeds when the disk does.
  ASSERT_DB_OK(db.Write("12345678", 8, a, false, true));
  // Writes stay real, so the stored bytes are right and only reading them back goes wrong.
  const PositionalIoCalls flipping = {FlippingPread, PositionalIoRealCalls().pwrite};
  PositionalIoSetCalls(&flipping);
  const vqDatabaseError verified = db.Write("abcdefgh", 8, a, false, true);
  const vqDatabaseError unverified = db.Write("abcdefgh", 8, a, false, false);
  // The real calls return before the results are judged and before the database is destroyed.
  PositionalIoSetCalls(nullptr);
  EXPECT_DB(vqDatabaseError::kChecksum, verified);
  // Without the verify flag nothing is read back, so the same fault goes unnoticed.
  EXPECT_DB(vqDatabaseError::kNoError, unverified);
}

}  // namespace
