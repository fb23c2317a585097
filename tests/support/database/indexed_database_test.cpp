// vqIndexedDatabase and DbRecordBase: which files Open finds, creates or replaces, and records
// stored, found, reloaded and deleted through the index.
#include "support/database/indexed_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "btree_test_helper.h"
#include "db_test_helper.h"
#include "record_test_helper.h"
#include "support/database/db_record.h"
#include "support/platform/positional_io.h"

namespace {

constexpr int kOrder = 11;

vqDatabaseError OpenDb(vqIndexedDatabase* db, const std::string& data, const std::string& index,
                       bool writable = true, bool useIndex = true) {
  TestKey prototype;
  return db->Open(data.c_str(), index.c_str(), prototype, kOrder, writable, useIndex, 100, 3,
                  'E', 'E');
}

enum class FileState { kMissing, kPresent, kDamaged };

const char* StateName(FileState s) {
  return s == FileState::kMissing ? "missing" : s == FileState::kPresent ? "present" : "damaged";
}

TEST(IndexedDatabase, OpenStateTable) {
  ScratchFolder dir;
  const std::string data = dir.File("list.ihd");
  const std::string index = dir.File("list.ihx");
  // Golden files: a data file with one record and its index.
  std::vector<uint8_t> goodData;
  std::vector<uint8_t> goodIndex;
  {
    vqIndexedDatabase db;
    ASSERT_DB_OK(OpenDb(&db, data, index));
    TestRecord record(&db, "Alice", "first");
    ASSERT_DB_OK(record.Add());
    ASSERT_DB_OK(db.Close());
    goodData = ReadBytes(data);
    goodIndex = ReadBytes(index);
  }
  const FileState states[] = {FileState::kMissing, FileState::kPresent, FileState::kDamaged};
  for (FileState dataState : states) {
    for (FileState indexState : states) {
      for (bool writable : {true, false}) {
        for (bool useIndex : {true, false}) {
          SCOPED_TRACE(std::string("data ") + StateName(dataState) + ", index " +
                       StateName(indexState) + (writable ? ", writable" : ", read-only") +
                       (useIndex ? ", indexed" : ", no index"));
          std::filesystem::remove(data);
          std::filesystem::remove(index);
          std::vector<uint8_t> dataBytes = goodData;
          std::vector<uint8_t> indexBytes = goodIndex;
          dataBytes[33] = 'X';   // signature
          indexBytes[86] = 0;    // tree 0's order: 0
          if (dataState != FileState::kMissing) {
            WriteBytes(data, dataState == FileState::kPresent ? goodData : dataBytes);
          }
          if (indexState != FileState::kMissing) {
            WriteBytes(index, indexState == FileState::kPresent ? goodIndex : indexBytes);
          }
          const std::vector<uint8_t> dataBefore = ReadBytes(data);
          const std::vector<uint8_t> indexBefore = ReadBytes(index);
          const bool indexExisted = indexState != FileState::kMissing;

          vqIndexedDatabase db;
          const vqDatabaseError result = OpenDb(&db, data, index, writable, useIndex);
          if (dataState == FileState::kDamaged) {
            // Nothing is created, replaced or written.
            EXPECT_DB(vqDatabaseError::kWrongFileType, result);
            EXPECT_EQ(nullptr, db.DataFile());
            EXPECT_EQ(nullptr, db.GetIndex(0));
            EXPECT_EQ(dataBefore, ReadBytes(data));
            EXPECT_EQ(indexExisted, std::filesystem::exists(index));
            EXPECT_EQ(indexBefore, ReadBytes(index));
            continue;
          }
          ASSERT_DB_OK(result);
          EXPECT_EQ(dataState == FileState::kPresent, db.DataFileExisted());
          EXPECT_TRUE(std::filesystem::exists(data));
          if (!useIndex) {
            EXPECT_EQ(nullptr, db.GetIndex(0));
            EXPECT_DB(vqDatabaseError::kNoDatabaseOpen, db.IndexError(0));
            EXPECT_FALSE(db.NeedsRebuild(0));
            EXPECT_EQ(indexExisted, std::filesystem::exists(index));
            EXPECT_EQ(indexBefore, ReadBytes(index));
          } else {
            ASSERT_NE(nullptr, db.GetIndex(0));
            EXPECT_EQ(nullptr, db.GetIndex(1));
            EXPECT_TRUE(std::filesystem::exists(index));
            const bool keeps = dataState == FileState::kPresent &&
                               indexState == FileState::kPresent;
            EXPECT_EQ(keeps ? 1 : 0, db.GetIndex(0)->KeyCount());
            EXPECT_EQ(dataState == FileState::kPresent && indexState != FileState::kPresent,
                      db.NeedsRebuild(0));
            // A fresh index has the requested number of trees.
            if (!keeps) {
              EXPECT_EQ(3, db.GetIndex(0)->TreeCount());
            }
          }
          if (dataState == FileState::kMissing) {
            EXPECT_EQ(86u + 100u, db.DataFile()->HeapStart());
          }
          ASSERT_DB_OK(db.Close());
          if (dataState == FileState::kPresent && !writable) {
            EXPECT_EQ(dataBefore, ReadBytes(data));
          }
        }
      }
    }
  }
}

TEST(IndexedDatabase, RecordsSurviveCloseAndReopen) {
  ScratchFolder dir;
  const std::string data = dir.File("people.ihd");
  const std::string index = dir.File("people.ihx");
  const int kRecords = 300;
  {
    vqIndexedDatabase db;
    ASSERT_DB_OK(OpenDb(&db, data, index));
    for (int i = 0; i < kRecords; ++i) {
      TestRecord record(&db, "name" + std::to_string(i), std::string(i % 50, 'a' + i % 26));
      ASSERT_EQ(1, record.Save(false));
    }
    // Delete every third record: their blocks are reused by the next adds of the same size.
    for (int i = 0; i < kRecords; i += 3) {
      TestRecord record(&db, "NAME" + std::to_string(i));
      ASSERT_EQ(1, record.Delete());
    }
    ASSERT_DB_OK(db.Flush());
    ASSERT_DB_OK(db.Close());
  }
  vqIndexedDatabase db;
  ASSERT_DB_OK(OpenDb(&db, data, index));
  EXPECT_TRUE(db.DataFileExisted());
  EXPECT_FALSE(db.NeedsRebuild(0));
  for (int i = 0; i < kRecords; ++i) {
    TestRecord record(&db, "Name" + std::to_string(i));
    if (i % 3 == 0) {
      EXPECT_EQ(0, record.Find()) << i;
      continue;
    }
    ASSERT_EQ(1, record.Find()) << i;
    ASSERT_EQ(1, record.Reload());  // reads the record the index found
    EXPECT_EQ("name" + std::to_string(i), record.name());
    EXPECT_EQ(std::string(i % 50, 'a' + i % 26), record.body());
  }
  EXPECT_EQ(kRecords - (kRecords + 2) / 3, db.GetIndex(0)->KeyCount());
  // Every index entry points at a live record whose own address matches.
  TestKey key;
  TestKey work;
  int walked = 0;
  for (int more = db.GetIndex(0)->First(&key, false); more;
       more = db.GetIndex(0)->Next(&key, &work, false)) {
    TestRecord record(&db);
    ASSERT_EQ(1, record.ReadAt(key.Payload()));
    EXPECT_EQ(key.Payload(), record.Address());
    ++walked;
  }
  EXPECT_EQ(db.GetIndex(0)->KeyCount(), walked);
}

TEST(IndexedDatabase, SaveWithUpdateLeavesAnExistingRecordUntouched) {
  ScratchFolder dir;
  const std::string data = dir.File("conn.ihd");
  const std::string index = dir.File("conn.ihx");
  vqIndexedDatabase db;
  ASSERT_DB_OK(OpenDb(&db, data, index));
  TestRecord home(&db, "home", "10.0.0.1");
  ASSERT_EQ(1, home.Save(true));  // not there yet: added
  ASSERT_DB_OK(db.Flush());
  const std::vector<uint8_t> dataBefore = ReadBytes(data);
  const std::vector<uint8_t> indexBefore = ReadBytes(index);
  TestRecord again(&db, "Home", "other");
  EXPECT_EQ(1, again.Save(true));
  ASSERT_DB_OK(db.Flush());
  EXPECT_EQ(dataBefore, ReadBytes(data));
  EXPECT_EQ(indexBefore, ReadBytes(index));
  ASSERT_EQ(1, again.Reload());  // the stored record, found by Save's Find
  EXPECT_EQ("home", again.name());
  EXPECT_EQ("10.0.0.1", again.body());
  // Without the flag the duplicate key is refused by the index.
  EXPECT_EQ(0, again.Save(false));
  EXPECT_DB(vqDatabaseError::kDuplicateEntry, db.IndexError(0));
}

TEST(IndexedDatabase, RecordErrorsAndDetachedRecords) {
  ScratchFolder dir;
  vqIndexedDatabase closed;
  TestRecord detached(&closed, "x");
  EXPECT_EQ(nullptr, detached.Database());
  EXPECT_DB(vqDatabaseError::kNoDatabaseOpen, detached.SetDatabase(nullptr));
  EXPECT_DB(vqDatabaseError::kNoDatabaseOpen, closed.DataError());
  EXPECT_DB(vqDatabaseError::kNoDatabaseOpen, closed.SetDataError(vqDatabaseError::kChecksum));
  EXPECT_EQ(0, detached.Reload());
  EXPECT_EQ(0, detached.DeleteAt(100));

  vqIndexedDatabase db;
  ASSERT_DB_OK(OpenDb(&db, dir.File("e.ihd"), dir.File("e.ihx")));
  TestRecord record(&db, "one", "body");
  ASSERT_DB_OK(record.Add());
  const uint64_t address = record.Address();
  // A block that is not a record of this kind is refused.
  const uint64_t other = db.DataFile()->Allocate(40, kAllocFirstFit);
  std::vector<uint8_t> zeros(40, 0);
  ASSERT_DB_OK(db.DataFile()->Write(zeros.data(), zeros.size(), other));
  EXPECT_EQ(0, record.ReadAt(other));
  EXPECT_DB(vqDatabaseError::kWrongObjectType, db.DataError());
  EXPECT_EQ(address, record.Address());  // a failed read keeps the address
  EXPECT_EQ(1, record.Delete());
  EXPECT_EQ(0, record.DeleteAt(address));  // already deleted
  EXPECT_EQ(0, record.Delete());
}

TEST(IndexedDatabase, CloseReleasesEverythingAndReportsTheFirstError) {
  ScratchFolder dir;
  const std::string data = dir.File("f.ihd");
  const std::string index = dir.File("f.ihx");
  vqIndexedDatabase db;
  ASSERT_DB_OK(OpenDb(&db, data, index));
  TestRecord record(&db, "kept", "b");
  ASSERT_DB_OK(record.Add());
  {
    FailWritesAfter fail(0);
    EXPECT_DB(vqDatabaseError::kWriteFile, db.Flush());
    EXPECT_DB(vqDatabaseError::kWriteFile, db.Close());
  }
  EXPECT_EQ(nullptr, db.DataFile());
  EXPECT_EQ(nullptr, db.GetIndex(0));
  // The pages and the record reached the disk before the failure: reopening finds it.
  ASSERT_DB_OK(OpenDb(&db, data, index));
  TestRecord again(&db, "KEPT");
  EXPECT_EQ(1, again.Find());
}

// Positioned calls of which only the first read or the first write fails.
int gFirstFailures = 0;
const PositionalIoCalls kFailFirstCall = {
    [](int fd, void* buffer, size_t length, int64_t offset) -> int64_t {
      if (gFirstFailures & 1) {
        gFirstFailures &= ~1;
        errno = EIO;
        return -1;
      }
      return PositionalIoRealCalls().pread(fd, buffer, length, offset);
    },
    [](int fd, const void* buffer, size_t length, int64_t offset) -> int64_t {
      if (gFirstFailures & 2) {
        gFirstFailures &= ~2;
        errno = EIO;
        return -1;
      }
      return PositionalIoRealCalls().pwrite(fd, buffer, length, offset);
    }};

// The data file is handled first; when only it fails, the indexes that succeed after it must not
// hide its error.
TEST(IndexedDatabase, FlushAndRefreshReportAnEarlierFailure) {
  ScratchFolder dir;
  vqIndexedDatabase db;
  ASSERT_DB_OK(OpenDb(&db, dir.File("g.ihd"), dir.File("g.ihx")));
  TestRecord record(&db, "one", "body");
  ASSERT_DB_OK(record.Add());
  struct Seam {
    Seam() { PositionalIoSetCalls(&kFailFirstCall); }
    ~Seam() { PositionalIoSetCalls(nullptr); }
  } seam;
  gFirstFailures = 2;
  EXPECT_DB(vqDatabaseError::kWriteFile, db.Flush());
  gFirstFailures = 1;
  EXPECT_DB(vqDatabaseError::kReadFile, db.Refresh());
  gFirstFailures = 0;
  EXPECT_DB(vqDatabaseError::kNoError, db.Flush());
  EXPECT_DB(vqDatabaseError::kNoError, db.Refresh());
}

TEST(IndexedDatabase, RefreshSeesAnotherWriter) {
  ScratchFolder dir;
  const std::string data = dir.File("r.ihd");
  const std::string index = dir.File("r.ihx");
  vqIndexedDatabase writer;
  ASSERT_DB_OK(OpenDb(&writer, data, index));
  vqIndexedDatabase reader;
  ASSERT_DB_OK(OpenDb(&reader, data, index, false));
  for (int i = 0; i < 40; ++i) {
    TestRecord record(&writer, "w" + std::to_string(i), "x");
    ASSERT_DB_OK(record.Add());
  }
  ASSERT_DB_OK(reader.Refresh());
  TestRecord found(&reader, "w39");
  ASSERT_EQ(1, found.Find());
  ASSERT_EQ(1, found.Reload());
  EXPECT_EQ("x", found.body());
  vqIndexedDatabase closed;
  EXPECT_DB(vqDatabaseError::kNoDatabaseOpen, closed.Refresh());
}

// Two writers take turns on the same files, each re-reading the headers before its change (as
// the stored lists do under their lock). Closing one that has nothing left unwritten writes
// nothing: its headers in memory are older than the other writer's, and writing them back would
// undo its work (the tree's root and key count, the data file's free space and counters).
TEST(IndexedDatabase, ClosingAfterAnotherWritersChangeKeepsThatChange) {
  ScratchFolder dir;
  const std::string data = dir.File("s.ihd");
  const std::string index = dir.File("s.ihx");
  vqIndexedDatabase first;
  ASSERT_DB_OK(OpenDb(&first, data, index));
  vqIndexedDatabase second;
  ASSERT_DB_OK(OpenDb(&second, data, index));
  for (int turn = 0; turn < 2; ++turn) {
    vqIndexedDatabase& writer = turn == 0 ? first : second;
    ASSERT_DB_OK(writer.Refresh());
    for (int i = 0; i < 40; ++i) {
      TestRecord record(&writer, "t" + std::to_string(turn) + "-" + std::to_string(i), "x");
      ASSERT_DB_OK(record.Add());
    }
    ASSERT_DB_OK(writer.Flush());
  }
  ASSERT_DB_OK(second.Close());
  ASSERT_DB_OK(first.Close());  // the one whose headers are older

  vqIndexedDatabase reopened;
  ASSERT_DB_OK(OpenDb(&reopened, data, index));
  EXPECT_FALSE(reopened.NeedsRebuild(0));
  EXPECT_EQ(80, reopened.GetIndex(0)->KeyCount());
  for (const char* name : {"t0-39", "t1-0", "t1-39"}) {
    TestRecord found(&reopened, name);
    EXPECT_EQ(1, found.Find()) << name;
  }
  EXPECT_EQ(80u, reopened.DataFile()->AllocatedCount());
}

// A look under an unchanged stamp keeps what the caches hold; a new stamp, or files that moved
// under a writer that keeps no stamp, make it look again and see what changed.
TEST(IndexedDatabase, AnUnchangedStampKeepsTheCachesAndAnyChangeIsSeen) {
  ScratchFolder dir;
  const std::string data = dir.File("st.ihd");
  const std::string index = dir.File("st.ihx");
  vqIndexedDatabase reader;
  ASSERT_DB_OK(OpenDb(&reader, data, index));
  vqIndexedDatabase writer;
  ASSERT_DB_OK(OpenDb(&writer, data, index));
  const auto generation = [&reader] { return reader.DataFile()->ReadGeneration(); };

  ASSERT_DB_OK(reader.RefreshUnlessStamped(7));
  const uint64_t looked = generation();
  ASSERT_DB_OK(reader.RefreshUnlessStamped(7));
  EXPECT_EQ(generation(), looked) << "looked again though nothing changed";

  ASSERT_DB_OK(reader.RefreshUnlessStamped(8));
  EXPECT_NE(generation(), looked) << "a new stamp was not looked at";

  // A writer that keeps no stamp: the files' length moved.
  ASSERT_DB_OK(writer.Refresh());
  TestRecord added(&writer, "added", "x");
  ASSERT_DB_OK(added.Add());
  ASSERT_DB_OK(writer.Flush());
  ASSERT_DB_OK(reader.RefreshUnlessStamped(8));
  TestRecord found(&reader, "added");
  EXPECT_EQ(1, found.Find());

  ASSERT_DB_OK(reader.Close());
  EXPECT_DB(vqDatabaseError::kNoDatabaseOpen, reader.RefreshUnlessStamped(8));
}

}  // namespace

namespace {

// Index files whose header is sound but whose root page is not: each is replaced by an empty
// index flagged for rebuilding, and the records are left alone.
TEST(IndexedDatabase, IndexWithADamagedRootIsReplacedAndFlagged) {
  ScratchFolder dir;
  const std::string data = dir.File("d.ihd");
  const std::string index = dir.File("d.ihx");
  struct RootDamage {
    const char* name;
    size_t offset;  // from the root's block address
    uint32_t value;
  };
  const RootDamage cases[] = {
      {"root block freed", 8, 'D'},
      {"root block check word", 0, 0x1234},
      {"root key count -1", 20, 0xFFFFFFFFu},
      {"root key count above capacity", 20, kOrder},
  };
  for (const RootDamage& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(data);
    std::filesystem::remove(index);
    {
      vqIndexedDatabase db;
      ASSERT_DB_OK(OpenDb(&db, data, index));
      TestRecord record(&db, "Alice", "first");
      ASSERT_DB_OK(record.Add());
      ASSERT_DB_OK(db.Close());
    }
    const uint64_t rootBlock = Get64(ReadBytes(index), 86 + 20) - 20;
    Poke32(index, rootBlock + c.offset, c.value);
    const std::vector<uint8_t> dataBefore = ReadBytes(data);
    vqIndexedDatabase db;
    ASSERT_DB_OK(OpenDb(&db, data, index));
    EXPECT_TRUE(db.DataFileExisted());
    EXPECT_TRUE(db.NeedsRebuild(0));
    ASSERT_NE(nullptr, db.GetIndex(0));
    EXPECT_EQ(0, db.GetIndex(0)->KeyCount());
    TestRecord fresh(&db, "Bob", "second");
    EXPECT_DB(vqDatabaseError::kNoError, fresh.Add());
    ASSERT_DB_OK(db.Close());
    const std::vector<uint8_t> dataAfter = ReadBytes(data);
    ASSERT_GE(dataAfter.size(), dataBefore.size());
    EXPECT_TRUE(std::equal(dataBefore.begin() + 86, dataBefore.end(), dataAfter.begin() + 86));
  }
}

TEST(IndexedDatabase, CreatingTheDataFileNeverTruncatesOne) {
  ScratchFolder dir;
  const std::string data = dir.File("x.ihd");
  {
    vqIndexedDatabase db;
    ASSERT_DB_OK(OpenDb(&db, data, dir.File("x.ihx")));
    TestRecord record(&db, "r", "stored");
    ASSERT_DB_OK(record.Add());
  }
  const std::vector<uint8_t> before = ReadBytes(data);
  vqIndexedDatabase db;
  EXPECT_DB(vqDatabaseError::kFileExists, db.CreateData(data.c_str(), 0, 'E'));
  EXPECT_EQ(before, ReadBytes(data));
}

}  // namespace
