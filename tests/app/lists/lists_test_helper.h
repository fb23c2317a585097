// Shared by the stored-list tests: a list's files in a scratch folder with an AppGlobals that
// reports into RecordingWindows, and the tests' own reading of both files, independent of the
// code under test, to check that the index agrees with the records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "support/database/indexed_database.h"
#include "tests/common/recording_windows.h"
#include "tests/common/scratch_folder.h"

// Where a new list's data file keeps its records: after the file header and the lists' static
// area; the first record's bytes follow its 20-byte block header.
inline constexpr uint64_t kHeapStart = 86 + 65025;
inline constexpr uint64_t kFirstRecord = kHeapStart + 20;

class ListFiles {
 public:
  // A scratch folder, an AppGlobals with its defaults reporting into `windows`, the
  // case-sensitive name rule (as at program start).
  ListFiles();
  ~ListFiles();

  // The configured path (folder + "/prevconn_db.ihd") and the two files.
  std::string Path() const { return folder.File("prevconn_db.ihd"); }
  std::string DataPath() const { return folder.File("prevconn_db.ihd"); }
  std::string IndexPath() const { return folder.File("prevconn_db.ihx"); }
  // OpenDatabase on Path().
  std::unique_ptr<vqIndexedDatabase> Open();
  // True when a status line containing `text` was reported.
  bool Reported(const std::string& text) const;

  ScratchFolder folder;
  RecordingWindows windows;
  AppGlobals app;
};

// The names in `folder`, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// Stores a connection entry with SaveListEntry; true when it returned 1.
bool SaveConnection(vqIndexedDatabase* database, const std::string& name,
                    const std::string& address, int port);

// One stored record as the test reads it.
struct RawRecord {
  uint64_t address = 0;  // data address
  std::vector<std::vector<uint8_t>> fields;
  std::string Text(size_t field) const;  // up to the first zero byte
  int32_t Port() const;                  // field 2; INT32_MIN when it is not 4 bytes
};

// Both files as the test reads them: every live record tagged -1 (by data address) and every key
// of tree 0 in page order.
struct RawList {
  std::map<uint64_t, RawRecord> records;
  struct Key {
    std::string name;
    uint64_t address = 0;
    int64_t tag = 0;
  };
  std::vector<Key> keys;
  int32_t headerKeyCount = 0;
  // The readable record indexed under `name` (any letter case), or null.
  const RawRecord* Find(const std::string& name) const;
};

// Reads both files (revision E, order-11 pages) with ADD_FAILURE on anything malformed. The data
// file's blocks must tile the heap, unless `damagedData`: the walk then steps over anything that
// is not a block one byte at a time.
RawList ReadRawList(const std::string& dataPath, const std::string& indexPath,
                    bool damagedData = false);
// Expects the index to agree with the records: keys rise strictly (ASCII case folded), each leads
// to a record with its name and address, every record's name is a key, the header counts them.
void ExpectAgreement(const RawList& list);
