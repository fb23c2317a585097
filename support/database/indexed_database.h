// vqIndexedDatabase: a data file (vqDatabase, the records) and an index file (vqBtree, the keys)
// opened, flushed, refreshed and closed as one. Open creates whichever file is missing; an index
// that is missing, cannot be opened or fails validation beside an existing data file is created
// empty and flagged for rebuilding, which the caller then does from the records.
//
// Invariants: while open there is a data file; with indexes, entry 0 of the table has a tree.
// An existing data file is never truncated (a missing one is created exclusively).
// Thread safety: none; one thread uses an indexed database at a time.
#pragma once

#include <cstdint>

#include "support/database/btree.h"
#include "support/database/database.h"

// Most indexes one database can carry.
inline constexpr int kMaxIndexes = 255;

struct vqIndexSlot {
  vqBtree* tree = nullptr;  // owned; null while closed
  int slotSize = 64;
  int order = 29;
  int inUse = 0;
  int needsRebuild = 0;
  SysFileChangeMarks marks;  // the tree's file as it was when the change stamp was noted
};

struct vqIndexTable {
  vqIndexSlot* entries[kMaxIndexes] = {};  // owned; null above `count`
  int count = 0;
};

class vqIndexedDatabase {
 public:
  vqIndexedDatabase() = default;
  // Closes (see Close).
  ~vqIndexedDatabase();
  vqIndexedDatabase(const vqIndexedDatabase&) = delete;
  vqIndexedDatabase& operator=(const vqIndexedDatabase&) = delete;

  // Opens `dataName` (creating it, with `staticSize` and `dataRevision`, when missing, even when
  // not `writable`) and, with `useIndex`, index 0 in `indexName` for keys of `prototype`'s class
  // and `order` (created with `trees` trees and `indexRevision` when missing or unusable).
  // Returns 0; kMemoryAllocation (the index table or an object cannot be had); the data file's
  // code (nothing else was touched; the object is closed); or index 0's code (the data file stays
  // open). DataFileExisted() and NeedsRebuild(0) tell what Open found.
  [[nodiscard]] vqDatabaseError Open(const char* dataName, const char* indexName,
                                     const vqBtreeKey& prototype, int order, bool writable,
                                     bool useIndex, uint64_t staticSize, int trees,
                                     char dataRevision, char indexRevision);
  // Closes the data file and every index and frees them all, whatever fails. Returns 0 or the
  // first error met.
  [[nodiscard]] vqDatabaseError Close();
  // Flushes the data file, then every index (header first). Returns 0 or the first error.
  [[nodiscard]] vqDatabaseError Flush();
  // Re-reads the data file's header and every index header (reloading what changed); every file's
  // read cache is emptied, so later reads see what another writer changed. Returns 0 or the first
  // error (kNoDatabaseOpen when closed).
  [[nodiscard]] vqDatabaseError Refresh();
  // Change stamps, for callers that keep a number beside the files and move it on, under a lock
  // every writer takes, before every change. RefreshUnlessStamped(stamp) refreshes unless `stamp`
  // is the one noted last and no file's length or status-change time has moved since (a writer
  // that keeps no stamp): the files are then as this object last saw them, and the pages its
  // caches hold are still what the files hold. After a refresh it notes `stamp`.
  // NoteStamp(stamp): the files now carry `stamp`, after a change of this object's own.
  [[nodiscard]] vqDatabaseError RefreshUnlessStamped(uint64_t stamp);
  void NoteStamp(uint64_t stamp);

  // The tree of entry `index`, or null when there is no such entry or tree.
  vqBtree* GetIndex(int index) const;
  vqDatabase* DataFile() const { return data_; }
  bool DataFileExisted() const { return dataFileExisted_ != 0; }
  bool UsesIndex() const { return useIndex_ != 0; }
  // The needs-rebuild flag of entry `index` (false for no such entry).
  bool NeedsRebuild(int index) const;
  void SetNeedsRebuild(int index, bool value);

  // The data file's last error; kNoDatabaseOpen without a data file.
  vqDatabaseError DataError() const;
  // Stores `code` as the data file's last error and returns it (kNoDatabaseOpen without one).
  vqDatabaseError SetDataError(vqDatabaseError code);
  // Index `index`'s file's last error; kNoDatabaseOpen when there is no such tree or file.
  vqDatabaseError IndexError(int index) const;

  // Steps of Open and Close, also used to rebuild an index. Each returns 0 or a code:
  // kMemoryAllocation when an object cannot be had, kNullPointer when an index is opened or
  // created without a table (or with a number outside it), else the file's code. Opening or
  // creating first closes what the entry (or the data member) held.
  [[nodiscard]] vqDatabaseError OpenData(const char* name, bool writable);
  [[nodiscard]] vqDatabaseError CreateData(const char* name, uint64_t staticSize, char revision);
  [[nodiscard]] vqDatabaseError CloseData();
  [[nodiscard]] vqDatabaseError OpenIndex(const char* name, int index, const vqBtreeKey& prototype,
                                          int order, bool writable);
  [[nodiscard]] vqDatabaseError CreateIndex(const char* name, int index,
                                            const vqBtreeKey& prototype, int order, int trees,
                                            char revision);
  // Closes and frees the entry's tree; returns the close's error (the tree is freed anyway).
  [[nodiscard]] vqDatabaseError CloseIndex(int index);

 private:
  vqIndexSlot* Entry(int index) const;
  // Closes what entry `index` held and gives it a new, unopened tree for the key class and order;
  // the tree goes to *tree. kNullPointer for an entry outside the table, the old tree's close
  // error, or kMemoryAllocation.
  [[nodiscard]] vqDatabaseError NewIndexTree(int index, const vqBtreeKey& prototype, int order,
                                             vqBtree** tree);
  void FreeTable();

  vqDatabase* data_ = nullptr;
  vqIndexTable* table_ = nullptr;
  int dataFileExisted_ = 0;
  int useIndex_ = 0;
  bool stampNoted_ = false;  // `stamp_` and every file's marks were noted together
  uint64_t stamp_ = 0;
  SysFileChangeMarks dataMarks_;
};
