// vqIndexedDatabase: opening, creating and closing the data file and its indexes as one.
#include "support/database/indexed_database.h"

#include <new>

namespace {

// The second argument is evaluated before the call, so in the loops below each index is still
// closed or flushed after an earlier step has failed; only its code is dropped.
vqDatabaseError FirstError(vqDatabaseError first, vqDatabaseError next) {
  return first != vqDatabaseError::kNoError ? first : next;
}

}  // namespace

vqIndexedDatabase::~vqIndexedDatabase() {
  (void)Close();  // a destructor cannot report: owners that care close first and check
}

// The one bounds check for index numbers: with the single entry that Open makes, 0 gives the slot
// while -1, 1 or a closed object gives null.
vqIndexSlot* vqIndexedDatabase::Entry(int index) const {
  if (table_ == nullptr || index < 0 || index >= table_->count) return nullptr;
  return table_->entries[index];
}

vqBtree* vqIndexedDatabase::GetIndex(int index) const {
  vqIndexSlot* entry = Entry(index);
  return entry != nullptr ? entry->tree : nullptr;
}

bool vqIndexedDatabase::NeedsRebuild(int index) const {
  vqIndexSlot* entry = Entry(index);
  return entry != nullptr && entry->needsRebuild != 0;
}

void vqIndexedDatabase::SetNeedsRebuild(int index, bool value) {
  vqIndexSlot* entry = Entry(index);
  if (entry != nullptr) entry->needsRebuild = value ? 1 : 0;
}

vqDatabaseError vqIndexedDatabase::DataError() const {
  return data_ != nullptr ? data_->LastError() : vqDatabaseError::kNoDatabaseOpen;
}

vqDatabaseError vqIndexedDatabase::SetDataError(vqDatabaseError code) {
  return data_ != nullptr ? data_->SetLastError(code) : vqDatabaseError::kNoDatabaseOpen;
}

// A tree can exist without a file, so both are checked before its last error is asked for.
vqDatabaseError vqIndexedDatabase::IndexError(int index) const {
  vqBtree* tree = GetIndex(index);
  if (tree == nullptr || tree->File() == nullptr) return vqDatabaseError::kNoDatabaseOpen;
  return tree->LastError();
}

vqDatabaseError vqIndexedDatabase::Open(const char* dataName, const char* indexName,
                                        const vqBtreeKey& prototype, int order, bool writable,
                                        bool useIndex, uint64_t staticSize, int trees,
                                        char dataRevision, char indexRevision) {
  // Close frees everything even when it reports an error, so after such a return nothing is held
  // and a repeated Open gets past this step.
  vqDatabaseError result = Close();
  if (result != vqDatabaseError::kNoError) return result;
  if (useIndex) {
    table_ = new (std::nothrow) vqIndexTable;
    // One null check covers both allocations: without a table no slot is tried, and FreeTable
    // accepts either state.
    vqIndexSlot* entry = table_ != nullptr ? new (std::nothrow) vqIndexSlot : nullptr;
    if (entry == nullptr) {
      FreeTable();
      return vqDatabaseError::kMemoryAllocation;
    }
    entry->slotSize = prototype.KeySize() + static_cast<int>(kBtLinkSize);
    entry->order = order;
    entry->inUse = 1;
    // The slot and the count must be in place before OpenIndex or CreateIndex runs, since Entry
    // turns away numbers at or above the count and the result would be kNullPointer.
    table_->entries[0] = entry;
    table_->count = 1;
    useIndex_ = 1;
  }

  if (DatabaseFileExists(dataName)) {
    result = OpenData(dataName, writable);
    if (result != vqDatabaseError::kNoError) {
      (void)Close();  // the open's code is the one that counts
      return result;
    }
    dataFileExisted_ = 1;
    if (!useIndex) return vqDatabaseError::kNoError;
    if (DatabaseFileExists(indexName)) {
      result = OpenIndex(indexName, 0, prototype, order, writable);
      // Running out of memory says nothing about the state of the index file, so that code is
      // returned instead of going on to replace the index. The data file stays open.
      if (result == vqDatabaseError::kNoError || result == vqDatabaseError::kMemoryAllocation) {
        return result;
      }
      // An index that cannot be opened or is damaged is replaced like a missing one.
    }
    // Set before the index is created, and neither CloseIndex nor NewIndexTree clears it, so it
    // lasts until SetNeedsRebuild or until the table is freed. The branch for a new data file
    // leaves it at 0, as there are no records to index yet.
    table_->entries[0]->needsRebuild = 1;
  } else {
    result = CreateData(dataName, staticSize, dataRevision);
    if (result != vqDatabaseError::kNoError) {
      (void)Close();  // the open's code is the one that counts
      return result;
    }
    dataFileExisted_ = 0;
    if (!useIndex) return vqDatabaseError::kNoError;
  }
  // Fewer than one tree becomes one, so 0 and -3 both create 1. When OpenIndex has just failed,
  // its tree is still in the entry; CreateIndex closes it first, and an error from that close ends
  // Open here.
  return CreateIndex(indexName, 0, prototype, order, trees < 1 ? 1 : trees, indexRevision);
}

vqDatabaseError vqIndexedDatabase::Close() {
  vqDatabaseError result = CloseData();
  if (table_ != nullptr) {
    // Indexes are closed one by one before FreeTable, which deletes trees without reporting any
    // error.
    for (int i = 0; i < table_->count; ++i) result = FirstError(result, CloseIndex(i));
  }
  FreeTable();
  dataFileExisted_ = 0;
  useIndex_ = 0;
  // Marks noted for the old files must not vouch for the next ones, so the first
  // RefreshUnlessStamped after a reopening does a full refresh.
  stampNoted_ = false;
  return result;
}

void vqIndexedDatabase::FreeTable() {
  if (table_ == nullptr) return;
  // Goes over the whole array, not just up to the count; empty entries cost nothing because
  // deleting null does nothing. Each tree goes before the slot that points to it.
  for (int i = 0; i < kMaxIndexes; ++i) {
    if (table_->entries[i] != nullptr) delete table_->entries[i]->tree;
    delete table_->entries[i];
  }
  delete table_;
  table_ = nullptr;
}

vqDatabaseError vqIndexedDatabase::Flush() {
  // Without a data file the result starts as kNoDatabaseOpen and stays so, even if the indexes
  // then flush well.
  vqDatabaseError result =
      data_ != nullptr ? data_->Flush() : vqDatabaseError::kNoDatabaseOpen;
  if (table_ != nullptr) {
    for (int i = 0; i < table_->count; ++i) {
      vqBtree* tree = GetIndex(i);
      if (tree != nullptr) result = FirstError(result, tree->Flush(true));
    }
  }
  return result;
}

vqDatabaseError vqIndexedDatabase::Refresh() {
  vqDatabaseError result = vqDatabaseError::kNoDatabaseOpen;
  if (data_ != nullptr) {
    // A negative return is the failure signal, and the code itself has to be fetched from the data
    // file.
    result = data_->RefreshHeader() < 0 ? data_->LastError() : vqDatabaseError::kNoError;
  }
  if (table_ != nullptr) {
    for (int i = 0; i < table_->count; ++i) {
      vqBtree* tree = GetIndex(i);
      if (tree != nullptr &&
          tree->RefreshHeader(tree->HeaderAddress(), true) == kBtRefreshFailed) {
        result = FirstError(result, IndexError(i));
      }
    }
  }
  return result;
}

// If 7 was noted and 7 comes in with all marks equal, nothing is read; 8, or a moved mark, leads
// to Refresh, after which the new stamp is noted.
vqDatabaseError vqIndexedDatabase::RefreshUnlessStamped(uint64_t stamp) {
  bool unchanged = stampNoted_ && stamp == stamp_ && data_ != nullptr &&
                   data_->ChangeMarks() == dataMarks_;
  for (int i = 0; unchanged && table_ != nullptr && i < table_->count; ++i) {
    vqBtree* tree = GetIndex(i);
    // An entry without a tree has nothing to go stale, but a tree without a file counts as
    // changed.
    unchanged = tree == nullptr || (tree->File() != nullptr &&
                                    tree->File()->ChangeMarks() == Entry(i)->marks);
  }
  if (unchanged) return vqDatabaseError::kNoError;
  const vqDatabaseError result = Refresh();
  if (result == vqDatabaseError::kNoError) {
    NoteStamp(stamp);
  } else {
    // After a failed refresh the state is only partly current, so even the same stamp must refresh
    // next time.
    stampNoted_ = false;
  }
  return result;
}

// Takes the marks of all files together with the stamp; without a data file nothing counts as
// noted.
void vqIndexedDatabase::NoteStamp(uint64_t stamp) {
  stamp_ = stamp;
  stampNoted_ = data_ != nullptr;
  if (data_ != nullptr) dataMarks_ = data_->ChangeMarks();
  for (int i = 0; table_ != nullptr && i < table_->count; ++i) {
    vqBtree* tree = GetIndex(i);
    if (tree != nullptr && tree->File() != nullptr) Entry(i)->marks = tree->File()->ChangeMarks();
  }
}

vqDatabaseError vqIndexedDatabase::OpenData(const char* name, bool writable) {
  vqDatabaseError result = CloseData();
  if (result != vqDatabaseError::kNoError) return result;
  data_ = new (std::nothrow) vqDatabase;
  if (data_ == nullptr) return vqDatabaseError::kMemoryAllocation;
  // After a failure the object stays in data_, so DataError can still be asked; Open itself
  // discards it through Close.
  return data_->Open(name, writable);
}

vqDatabaseError vqIndexedDatabase::CreateData(const char* name, uint64_t staticSize,
                                              char revision) {
  vqDatabaseError result = CloseData();
  if (result != vqDatabaseError::kNoError) return result;
  data_ = new (std::nothrow) vqDatabase;
  if (data_ == nullptr) return vqDatabaseError::kMemoryAllocation;
  // Exclusive: if a data file appeared after all, it is reported, never truncated.
  return data_->Create(name, staticSize, revision, true);
}

vqDatabaseError vqIndexedDatabase::CloseData() {
  if (data_ == nullptr) return vqDatabaseError::kNoError;
  vqDatabaseError result = data_->Close();  // releases the file whatever happens
  delete data_;
  data_ = nullptr;
  return result;
}

// The entry owns the new tree, and *tree is only a borrowed pointer, written on success alone. If
// the caller's open or create then fails, the tree stays in the entry for IndexError to read and
// for the next close to free.
vqDatabaseError vqIndexedDatabase::NewIndexTree(int index, const vqBtreeKey& prototype,
                                                int order, vqBtree** tree) {
  vqIndexSlot* entry = Entry(index);
  if (entry == nullptr) return vqDatabaseError::kNullPointer;
  vqDatabaseError result = CloseIndex(index);
  if (result != vqDatabaseError::kNoError) return result;
  entry->tree = new (std::nothrow) vqBtree(prototype, order);
  if (entry->tree == nullptr) return vqDatabaseError::kMemoryAllocation;
  entry->slotSize = prototype.KeySize() + static_cast<int>(kBtLinkSize);
  entry->order = order;
  entry->inUse = 1;
  *tree = entry->tree;
  return vqDatabaseError::kNoError;
}

vqDatabaseError vqIndexedDatabase::OpenIndex(const char* name, int index,
                                             const vqBtreeKey& prototype, int order,
                                             bool writable) {
  vqBtree* tree = nullptr;
  const vqDatabaseError result = NewIndexTree(index, prototype, order, &tree);
  if (result != vqDatabaseError::kNoError) return result;
  return tree->Open(name, writable);
}

vqDatabaseError vqIndexedDatabase::CreateIndex(const char* name, int index,
                                               const vqBtreeKey& prototype, int order, int trees,
                                               char revision) {
  vqBtree* tree = nullptr;
  const vqDatabaseError result = NewIndexTree(index, prototype, order, &tree);
  if (result != vqDatabaseError::kNoError) return result;
  return tree->Create(name, trees, revision);
}

// Closing an entry that has no tree succeeds, so repeated calls do no harm. The slot and its
// rebuild flag remain, which lets the same number be opened again.
vqDatabaseError vqIndexedDatabase::CloseIndex(int index) {
  vqIndexSlot* entry = Entry(index);
  if (entry == nullptr || entry->tree == nullptr) return vqDatabaseError::kNoError;
  vqDatabaseError result = entry->tree->Close();
  delete entry->tree;  // a tree whose header could not be written is closed by its destructor
  entry->tree = nullptr;
  entry->inUse = 0;
  return result;
}
