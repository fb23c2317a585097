// Opening a stored list: the file names, creating what is missing, and rebuilding an index that
// is missing, damaged or disagrees with the records, whatever the data file holds.
#include "app/lists/open_database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/lists/db_key.h"
#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "lists_test_helper.h"
#include "support/files/name_compare.h"
#include "tests/common/file_bytes.h"
#include "tests/common/run_as_nobody.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kFirstBlock = 86 + 65025;
// Distance from one block to the next, the 20-byte block header included: Block(0) is 65111,
// Block(1) is 65703 and Block(4) is 67479. The damage cases below poke at these offsets, so the
// value has to follow any change in the size of a stored connection.
constexpr uint64_t kConnectionBlock = 592;

// Address of the n-th connection block (0 = the first) of a list written in one go.
uint64_t Block(int n) { return kFirstBlock + kConnectionBlock * n; }

// Only the last dot counts, only after the last slash, and not when it is the first character of
// the file name. So "/d.old/list" keeps its folder's dot, "/d/name.with.dots" loses ".dots", and
// "/d/.hidden" stays whole. An empty path still gives the bare extensions.
TEST(StoredListNames, ThePathIsCutOnlyAtADotOfItsFileName) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"/d/prevconn_db.ihd", "/d/prevconn_db"},
      {"/d/maillist_db.ihx", "/d/maillist_db"},
      {"/d/list", "/d/list"},
      {"/d.old/list", "/d.old/list"},
      {"/d.old/list.db", "/d.old/list"},
      {"/d/name.with.dots", "/d/name.with"},
      {"/d/.hidden", "/d/.hidden"},
      {"/d/list.", "/d/list"},
      {"relative.ihd", "relative"},
      {".ihd", ".ihd"},
      {"", ""},
  };
  AppGlobals app;
  app.SetDefaults();
  for (const auto& c : cases) {
    vqString data;
    vqString index;
    StoredListFileNames(app, vqString(c.path), &data, &index);
    EXPECT_EQ(std::string(c.base) + ".ihd", data.c_str()) << c.path;
    EXPECT_EQ(std::string(c.base) + ".ihx", index.c_str()) << c.path;
  }
}

TEST(StoredListOpen, TheDefaultPathsGiveTheFourFiles) {
  ListFiles files;
  // The base folder has to be set before BuildFilePaths derives the two list paths from it, and
  // the "database" folder is made by the test before either list is opened.
  files.app.SetBaseFolder(vqString(files.folder.Path().c_str()));
  files.app.BuildFilePaths();
  ASSERT_TRUE(fs::create_directory(files.folder.File("database")));
  files.app.prevConnDb = OpenDatabase(files.app, files.app.prevConnDbPath, nullptr, 0);
  files.app.inviteDb = OpenDatabase(files.app, files.app.inviteDbPath, nullptr, 0);
  ASSERT_TRUE(files.app.prevConnDb);
  ASSERT_TRUE(files.app.inviteDb);
  // Beside each list its lock file, which keeps other instances out while one changes it.
  EXPECT_EQ((std::vector<std::string>{"maillist_db.ihd", "maillist_db.ihd.lock", "maillist_db.ihx",
                                      "prevconn_db.ihd", "prevconn_db.ihd.lock",
                                      "prevconn_db.ihx"}),
            FolderNames(files.folder.File("database")));
  // ListFiles started with the rule at 1, so the 0 seen here comes from the calls above: opened
  // lists compare names without regard to case.
  EXPECT_EQ(0, vqCaseSensitiveNames.load());
  EXPECT_FALSE(files.Reported("rebuilt")) << "new files need no rebuild";
  // Reopening closes the object handed in first (its files are free again) and gives a working
  // one.
  files.app.prevConnDb =
      OpenDatabase(files.app, files.app.prevConnDbPath, std::move(files.app.prevConnDb), 0);
  ASSERT_TRUE(files.app.prevConnDb);
  EXPECT_TRUE(SaveConnection(files.app.prevConnDb.get(), "Home", "10.0.0.1", 5000));
}

// The inner scope closes the list before the bytes are taken, and the list opened for the check is
// a temporary that is closed again at the end of its statement. Both comparisons therefore see
// files at rest.
TEST(StoredListOpen, OpeningAnAgreeingListChangesNoByte) {
  ListFiles files;
  {
    auto db = files.Open();
    ASSERT_TRUE(db);
    for (const char* name : {"Alpha", "Bravo", "Charlie"}) {
      ASSERT_TRUE(SaveConnection(db.get(), name, "10.0.0.1", 1));
    }
  }
  const std::vector<uint8_t> data = ReadBytes(files.DataPath());
  const std::vector<uint8_t> index = ReadBytes(files.IndexPath());
  ASSERT_TRUE(files.Open());
  EXPECT_EQ(data, ReadBytes(files.DataPath()));
  EXPECT_EQ(index, ReadBytes(files.IndexPath()));
}

TEST(StoredListOpen, ADataFileThatCannotBeOpenedIsReportedAndGivesNoList) {
  ListFiles files;
  ASSERT_TRUE(fs::create_directory(files.DataPath()));  // a folder where the data file should be
  auto db = files.Open();
  EXPECT_FALSE(db);
  EXPECT_TRUE(files.Reported("Cannot open stored list " + files.DataPath()));
  EXPECT_TRUE(files.Reported("Database exception: "));
  EXPECT_TRUE(files.windows.CallsOf(RecordingWindows::Kind::kMessage).empty());
  // The last argument chooses how a failure is shown: with 0 above there were only status lines,
  // with 1 exactly one message is recorded as well.
  db = OpenDatabase(files.app, vqString(files.Path().c_str()), nullptr, 1);
  EXPECT_FALSE(db);
  EXPECT_EQ(1u, files.windows.CallsOf(RecordingWindows::Kind::kMessage).size());
}

TEST(StoredListOpen, ADataFileOfAnotherKindIsNeverTouched) {
  ListFiles files;
  // 200 bytes are more than the 86-byte file header, so the file is not merely too short to have
  // one.
  WriteWhole(files.DataPath(), std::string(200, 'x'));
  EXPECT_FALSE(files.Open());
  EXPECT_EQ(std::string(200, 'x'), ReadWhole(files.DataPath()));
}

TEST(StoredListOpen, AHeaderNamingFarMoreThanTheFileHoldsIsRefused) {
  ListFiles files;
  // The temporary database lives until the whole condition has been evaluated, so it is open
  // during the save and closed before the file size is taken.
  ASSERT_TRUE(SaveConnection(files.Open().get(), "Home", "10.0.0.1", 1));
  const uintmax_t size = fs::file_size(files.DataPath());
  // Offset 8 of the header holds the free space value, the end of the used part of the file. It is
  // set 2 MiB beyond the real end; the bytes are read after this poke, so the last check proves
  // that the refusal wrote nothing.
  Poke64(files.DataPath(), 8, size + 2 * 1024 * 1024);
  const std::vector<uint8_t> data = ReadBytes(files.DataPath());
  EXPECT_FALSE(files.Open());
  EXPECT_TRUE(files.Reported("Bad free space value in database file"));
  EXPECT_EQ(data, ReadBytes(files.DataPath()));
}

// The list every rebuild case starts from: Alpha, Bravo (deleted, its block freed between
// Alpha's and Charlie's), Charlie, Delta, Echo, each port its position.
void WriteStartingList(ListFiles& files) {
  // The list closes when this function returns, so the damage that follows works on files nobody
  // holds open. An ASSERT in here leaves only this function, which is why callers look at
  // HasFatalFailure.
  auto db = files.Open();
  ASSERT_TRUE(db);
  const char* names[] = {"Alpha", "Bravo", "Charlie", "Delta", "Echo"};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(SaveConnection(db.get(), names[i], "10.0.0.1", i));
  ConnectionRecord bravo(db.get());
  // The address and port differ from what was stored, yet the entry is removed: the name alone
  // picks it.
  bravo.Set("Bravo", "", 0, nullptr);
  ASSERT_EQ(ListRemoval::kRemoved, RemoveListEntry(bravo));
}

// Writes a block header {FEFE, length, status} at `block`.
void PokeHeader(const std::string& path, uint64_t block, uint32_t length, uint32_t status) {
  Poke32(path, block, 0xFEFE);
  Poke32(path, block + 4, length);
  Poke32(path, block + 8, status);
}

// One way to spoil the starting list and what opening it must then give. Every name in `present`
// has to be found and read back in its exact spelling, and every name in `absent` must not be
// found.
struct RebuildCase {
  const char* name;
  // Runs after the starting list was closed. A case that opens a database itself must close it
  // again before it touches the files.
  std::function<void(ListFiles&)> damage;
  std::vector<std::string> present;
  std::vector<std::string> absent;
  // Checked both ways: false demands that no rebuild is reported.
  bool rebuilt;
  const char* counts;  // expected in the report when rebuilt
};

const std::vector<std::string> kLiveNames = {"Alpha", "Charlie", "Delta", "Echo"};

// Block(0) is Alpha, Block(1) the freed Bravo, then Charlie, Delta and Echo. Within a block the
// length is at 4 and the status at 8; the record starts at 20 with its tag, and its field count is
// at 20 + 16. The late one-line cases use these offsets: length 604 claims 12 bytes more than
// Echo's 592, the tag 0x5151 makes Delta something other than a live entry, which is skipped
// uncounted, and a field count of 0 leaves Delta's tag intact but is counted as unreadable.
std::vector<RebuildCase> RebuildCases() {
  return {
      {"index missing", [](ListFiles& f) { fs::remove(f.IndexPath()); }, kLiveNames, {"Bravo"},
       true, "Entries indexed: 4, duplicate names skipped: 0, unreadable entries skipped: 0"},
      {"damaged tree header", [](ListFiles& f) { Poke32(f.IndexPath(), 86, 3); }, kLiveNames,
       {"Bravo"}, true, "Entries indexed: 4"},
      {"damaged root page",
       [](ListFiles& f) {
         const uint64_t root = Get64(ReadBytes(f.IndexPath()), 86 + 20);
         // The first word of a page is its key count, and 99 is far above the 10 keys an order-11
         // page can hold.
         Poke32(f.IndexPath(), root, 99);
       },
       kLiveNames, {"Bravo"}, true, "Entries indexed: 4"},
      {"an empty index beside records",
       [](ListFiles& f) {
         // A second scratch folder supplies a well-formed index with no keys. Nothing in it is
         // damaged; only comparing it with the records shows that it is wrong.
         ListFiles other;
         ASSERT_TRUE(other.Open());
         fs::copy_file(other.IndexPath(), f.IndexPath(), fs::copy_options::overwrite_existing);
       },
       kLiveNames, {"Bravo"}, true, "Entries indexed: 4"},
      {"a stale index from before a deletion and an addition",
       [](ListFiles& f) {
         // The saved index has a key for Delta and none for Foxtrot. Both states hold four names,
         // so comparing the number of entries would not reveal the difference.
         const std::vector<uint8_t> stale = ReadBytes(f.IndexPath());
         auto db = f.Open();
         ConnectionRecord delta(db.get());
         delta.Set("Delta", "", 0, nullptr);
         ASSERT_EQ(ListRemoval::kRemoved, RemoveListEntry(delta));
         ASSERT_TRUE(SaveConnection(db.get(), "Foxtrot", "10.0.0.6", 6));
         // Closed before the old bytes go back, so that the open database cannot write its own
         // index over them.
         db.reset();
         WriteBytes(f.IndexPath(), stale);
       },
       {"Alpha", "Charlie", "Echo", "Foxtrot"}, {"Bravo", "Delta"}, true, "Entries indexed: 4"},
      {"garbage over a freed block, with a false header",
       [](ListFiles& f) {
         std::vector<uint8_t> data = ReadBytes(f.DataPath());
         for (size_t i = 0; i < kConnectionBlock; ++i) {
           // Gives 11, 48, 85 and so on, which runs through all 256 byte values before it repeats,
           // so the block holds no trace of Bravo's old record.
           data[Block(1) + i] = static_cast<uint8_t>(i * 37 + 11);
         }
         // The false header has the right marker and a live status, but its length reaches far
         // past the end of the file. A walk that trusted it would lose Charlie, Delta and Echo;
         // they are found only if the search goes on inside the garbage until Charlie's real
         // header.
         Put32(&data, Block(1), 0xFEFE);
         Put32(&data, Block(1) + 4, 0x7FFFFFFF);
         Put32(&data, Block(1) + 8, 'N');
         WriteBytes(f.DataPath(), data);
         std::filesystem::remove(f.IndexPath());
       },
       kLiveNames, {"Bravo"}, true, "Entries indexed: 4"},
      {"a freed block of length 0",
       [](ListFiles& f) {
         // Stepping ahead by this length would never leave the block, so the rebuild has to get
         // past it some other way.
         PokeHeader(f.DataPath(), Block(1), 0, 'D');
         fs::remove(f.IndexPath());
       },
       kLiveNames, {"Bravo"}, true, "Entries indexed: 4"},
      {"a freed block of length 7, index kept",
       [](ListFiles& f) { PokeHeader(f.DataPath(), Block(1), 7, 'D'); }, kLiveNames, {"Bravo"},
       false, ""},
      {"a live block of length 0 over a record",
       [](ListFiles& f) { PokeHeader(f.DataPath(), Block(2), 0, 'N'); },
       {"Alpha", "Delta", "Echo"}, {"Bravo", "Charlie"}, true, "Entries indexed: 3"},
      {"names differing only in case",
       [](ListFiles& f) {
         // Written while names still compared case-sensitively, as an old list could hold them.
         vqCaseSensitiveNames = 1;
         {
           // Opened directly because OpenDatabase would bring back the rule that ignores case,
           // under which "alpha" and "Alpha" are one name. Order 11 and revision E match what the
           // raw reader expects.
           vqIndexedDatabase db;
           DbKey prototype;
           ASSERT_EQ(vqDatabaseError::kNoError,
                     db.Open(f.DataPath().c_str(), f.IndexPath().c_str(), prototype, 11, true,
                             true, 0, 1, 'E', 'E'));
           ConnectionRecord lower(&db);
           lower.Set("alpha", "10.9.9.9", 99, nullptr);
           ASSERT_EQ(vqDatabaseError::kNoError, lower.Add());
         }
         // With the index gone, the rebuild meets both spellings in the data file. One is indexed
         // and the other counted as a duplicate; the exact comparison in the test below shows that
         // "Alpha" is the one kept.
         fs::remove(f.IndexPath());
       },
       kLiveNames, {"Bravo"}, true,
       "Entries indexed: 4, duplicate names skipped: 1, unreadable entries skipped: 0"},
      {"a data file cut short inside its last record, index missing",
       [](ListFiles& f) {
         // Keeps the 20-byte block header and 272 bytes after it, so 300 of Echo's 592 bytes are
         // missing. Echo is still expected among the entries.
         fs::resize_file(f.DataPath(), Block(4) + 292);
         fs::remove(f.IndexPath());
       },
       kLiveNames, {"Bravo"}, true, "Entries indexed: 4"},
      {"the last block's length running past the end of the file",
       [](ListFiles& f) { Poke32(f.DataPath(), Block(4) + 4, 604); },
       {"Alpha", "Charlie", "Delta"}, {"Bravo", "Echo"}, true, "Entries indexed: 3"},
      {"a record with another tag",
       [](ListFiles& f) { Poke64(f.DataPath(), Block(3) + 20, 0x5151); },
       {"Alpha", "Charlie", "Echo"}, {"Bravo", "Delta"}, true,
       "Entries indexed: 3, duplicate names skipped: 0, unreadable entries skipped: 0"},
      {"an unreadable record",
       [](ListFiles& f) { Poke32(f.DataPath(), Block(3) + 20 + 16, 0); },
       {"Alpha", "Charlie", "Echo"}, {"Bravo", "Delta"}, true,
       "Entries indexed: 3, duplicate names skipped: 0, unreadable entries skipped: 1"},
  };
}

TEST(StoredListRebuild, EveryReadableRecordIsFoundAgainAndNothingElse) {
  for (const RebuildCase& c : RebuildCases()) {
    SCOPED_TRACE(c.name);
    ListFiles files;
    WriteStartingList(files);
    // An ASSERT that fails in a helper or in a case's lambda returns only from there; without this
    // check the test would go on with a half-prepared list.
    if (HasFatalFailure()) return;
    c.damage(files);
    if (HasFatalFailure()) return;
    // Some cases open the list while damaging it. Dropping those status lines leaves only what the
    // open below reports.
    files.windows.Clear();

    auto db = files.Open();
    ASSERT_TRUE(db);
    EXPECT_TRUE(IndexAgrees(*db));
    EXPECT_EQ(c.rebuilt, files.Reported("Stored list index rebuilt: " + files.IndexPath()));
    if (c.rebuilt) {
      // The expected text is matched as part of a line, so cases that give only "Entries indexed:
      // 4" leave the other two counts unchecked.
      EXPECT_TRUE(files.Reported(c.counts));
    }
    for (const std::string& name : c.present) {
      ConnectionRecord entry(db.get());
      entry.Set(name.c_str(), "", 0, nullptr);
      EXPECT_EQ(1, entry.Find()) << name;
      EXPECT_EQ(1, entry.Reload()) << name;
      // Lookup ignores case, so Find alone would also accept a record spelled differently.
      // Comparing the reloaded name byte for byte tells which record the key leads to.
      EXPECT_STREQ(name.c_str(), reinterpret_cast<const char*>(entry.Field(0)));
    }
    for (const std::string& name : c.absent) {
      ConnectionRecord entry(db.get());
      entry.Set(name.c_str(), "", 0, nullptr);
      EXPECT_EQ(0, entry.Find()) << name;
    }
    EXPECT_EQ((std::vector<std::string>{"prevconn_db.ihd", "prevconn_db.ihd.lock",
                                        "prevconn_db.ihx"}),
              files.folder.Names())
        << "a temporary file was left";
    // Releases the files, so that the raw reader sees them as a closed list leaves them.
    db.reset();
    // Several cases leave bytes in the heap that are not blocks, so the reader is told to step
    // over them; the records and keys it finds must still agree in full.
    ExpectAgreement(ReadRawList(files.DataPath(), files.IndexPath(), true));

    // Once rebuilt, the list agrees: the next open rebuilds nothing, and it still agrees after
    // the file has grown (the first new entry may take a freed block, the second is appended).
    files.windows.Clear();
    db = files.Open();
    ASSERT_TRUE(db);
    EXPECT_FALSE(files.Reported("rebuilt"));
    EXPECT_TRUE(SaveConnection(db.get(), "Golf", "10.0.0.7", 7));
    EXPECT_TRUE(SaveConnection(db.get(), "Hotel", "10.0.0.8", 8));
    EXPECT_TRUE(IndexAgrees(*db));
  }
}

TEST(StoredListRebuild, AnEmptyDataFileGivesAnEmptyIndex) {
  ListFiles files;
  // Creates both files and closes them at once, which leaves a valid data file without a single
  // record.
  ASSERT_TRUE(files.Open());
  fs::remove(files.IndexPath());
  auto db = files.Open();
  ASSERT_TRUE(db);
  EXPECT_TRUE(files.Reported("Entries indexed: 0"));
  ConnectionRecord entry(db.get());
  // The rebuilt index has to be usable as well as present: walking it visits nothing, and the save
  // after it must find a working tree.
  EXPECT_EQ(0, ForEachListEntry(entry, [](DbRecord&) { return true; }));
  EXPECT_TRUE(SaveConnection(db.get(), "Home", "10.0.0.1", 1));
}

TEST(StoredListRebuild, AFailedRebuildKeepsTheOldIndexAndLeavesNoFile) {
  ListFiles files;
  WriteStartingList(files);
  ASSERT_FALSE(HasFatalFailure());
  auto db = std::make_unique<vqIndexedDatabase>();
  DbKey prototype;
  // Opened without OpenDatabase, since RebuildIndex is called by hand below and needs a database
  // that is already open.
  ASSERT_EQ(vqDatabaseError::kNoError,
            db->Open(files.DataPath().c_str(), files.IndexPath().c_str(), prototype, 11, true,
                     true, 0, 1, 'E', 'E'));
  const std::vector<uint8_t> index = ReadBytes(files.IndexPath());
  // The folder refuses new files, so the new index has nowhere to go.
  ASSERT_EQ(0, chmod(files.folder.Path().c_str(), 0555));
  const std::string indexPath = files.IndexPath();
  // A plain pointer, because a lambda that owned the unique_ptr could not be copied; `db` stays
  // the owner and outlives the call.
  vqIndexedDatabase* raw = db.get();
  // Root is not held back by the folder's missing write permission, so the rebuild has to run as
  // an ordinary user for the refusal to happen.
  EXPECT_TRUE(RunAsNobody([raw, indexPath] {
    RebuildCounts counts;
    // The error is looked at only after RebuildIndex has returned 0, and kCreateFile shows that it
    // failed at making the new file and not at some earlier step.
    return RebuildIndex(vqString(indexPath.c_str()), *raw, &counts) == 0 &&
           counts.error == vqDatabaseError::kCreateFile;
  }));
  // Write permission comes back before the checks, so that the scratch folder can be emptied
  // afterwards whatever they find.
  ASSERT_EQ(0, chmod(files.folder.Path().c_str(), 0700));
  EXPECT_EQ(index, ReadBytes(files.IndexPath()));
  const std::vector<std::string> expected{"prevconn_db.ihd", "prevconn_db.ihd.lock",
                                          "prevconn_db.ihx"};
  EXPECT_EQ(expected, files.folder.Names());
}

TEST(StoredListRebuild, NothingIsWrittenToAReadOnlyWorkingFolder) {
  ListFiles files;
  WriteStartingList(files);
  ASSERT_FALSE(HasFatalFailure());
  // Without an index the open has to build one, which is the moment a temporary file could end up
  // in the current folder instead of beside the list.
  fs::remove(files.IndexPath());
  const std::string lists = files.folder.Path();
  const std::string work = files.folder.File("work");
  ASSERT_TRUE(fs::create_directory(work));
  ASSERT_EQ(0, chmod(work.c_str(), 0555));
  if (RunningAsRoot()) {
    // The list's own folder and data file go to the user the check runs as, so the new index can
    // be made there. The "work" folder keeps its owner and stays closed to new files.
    ASSERT_EQ(0, chown(lists.c_str(), kNobodyId, kNobodyId));
    ASSERT_EQ(0, chown(files.DataPath().c_str(), kNobodyId, kNobodyId));
  }
  AppGlobals& app = files.app;
  const std::string path = files.Path();
  // 0, or the step that failed.
  // Asked here: in the child the check runs as nobody, no longer root.
  const bool inChildOfItsOwn = RunningAsRoot();
  // A failed expectation inside a child process would not reach this one, so the check hands back
  // the number of the step that failed.
  const int failedStep = RunAsNobodyStep([&app, path, work, inChildOfItsOwn] {
    char here[4096];
    // The old folder is noted before the change, because the current folder belongs to the whole
    // process and step 5 has to find its way back.
    if (getcwd(here, sizeof here) == nullptr || chdir(work.c_str()) != 0) return 1;
    auto db = OpenDatabase(app, vqString(path.c_str()), nullptr, 0);
    if (!db) return 2;
    if (!IndexAgrees(*db)) return 3;
    ConnectionRecord echo(db.get());
    echo.Set("Echo", "", 0, nullptr);
    if (echo.Find() != 1) return 4;
    // Closed while the read-only folder is still the current one, so that closing the list is
    // covered by the test too.
    db.reset();
    // As root the check runs in a child of its own, which may not reach back into a folder only
    // root may enter; in the test's own process the folder has to be restored.
    return inChildOfItsOwn || chdir(here) == 0 ? 0 : 5;
  });
  EXPECT_EQ(0, failedStep) << "1: into the folder, 2: open, 3: index check, 4: find, 5: back";
  EXPECT_TRUE(FolderNames(work).empty());
  EXPECT_TRUE(PathExists(files.IndexPath()));
  EXPECT_EQ((std::vector<std::string>{"prevconn_db.ihd", "prevconn_db.ihd.lock", "prevconn_db.ihx",
                                      "work"}),
            files.folder.Names());
}

}  // namespace
