/*
 * Connects a record object to the files of its database: block and object-header work goes to the
 * data file, key work to the index tree chosen by number. The derived class supplies Read, Add and
 * Find, which Save, ReadAt and Reload build on. The database is attached first and is not owned;
 * while none is attached, the file and index helpers return kNoDatabaseOpen or 0.
 */
#include "support/database/db_record.h"

DbRecordBase::DbRecordBase(vqIndexedDatabase* database) : database_(nullptr), address_(0) {
  // Without a usable database every later call reports kNoDatabaseOpen.
  (void)SetDatabase(database);
}

vqDatabaseError DbRecordBase::SetDatabase(vqIndexedDatabase* database) {
  if (database == nullptr || database->DataFile() == nullptr) {
    return vqDatabaseError::kNoDatabaseOpen;
  }
  database_ = database;
  return vqDatabaseError::kNoError;
}

vqDatabaseError DbRecordBase::WriteObjectHeader(const uint8_t header[kDbObjectHeaderSize],
                                                uint64_t address) {
  vqDatabase* file = DataFile();
  if (file == nullptr) return vqDatabaseError::kNoDatabaseOpen;
  return file->Write(header, kDbObjectHeaderSize, address);
}

vqDatabaseError DbRecordBase::ReadObjectHeader(uint8_t header[kDbObjectHeaderSize],
                                               uint64_t address) {
  vqDatabase* file = DataFile();
  if (file == nullptr) return vqDatabaseError::kNoDatabaseOpen;
  return file->Read(header, kDbObjectHeaderSize, address);
}

int DbRecordBase::Save(bool update) {
  // A Find that returns 0 for whatever reason leads to Add.
  if (update && Find()) return 1;
  return Add() == vqDatabaseError::kNoError ? 1 : 0;
}

int DbRecordBase::DeleteAt(uint64_t address) {
  vqDatabase* file = DataFile();
  // The address is that of the data, as DeleteBlock subtracts the block header size itself; false
  // selects status 'D' instead of 'R'.
  return file != nullptr && file->DeleteBlock(address, false) ? 1 : 0;
}

int DbRecordBase::IndexInsert(vqBtreeKey* key, vqBtreeKey* work, int index, bool flush) {
  vqBtree* tree = database_ != nullptr ? database_->GetIndex(index) : nullptr;
  return tree != nullptr ? tree->Insert(key, work, flush) : 0;
}

int DbRecordBase::IndexFind(vqBtreeKey* key, vqBtreeKey* work, int index, bool reload) {
  vqBtree* tree = database_ != nullptr ? database_->GetIndex(index) : nullptr;
  return tree != nullptr ? tree->Find(key, work, reload) : 0;
}

int DbRecordBase::IndexDelete(vqBtreeKey* key, vqBtreeKey* work, int index, bool flush) {
  vqBtree* tree = database_ != nullptr ? database_->GetIndex(index) : nullptr;
  return tree != nullptr ? tree->Delete(key, work, flush) : 0;
}

int DbRecordBase::ReadAt(uint64_t address) {
  if (Read(address) != vqDatabaseError::kNoError) return 0;
  // Kept only after a successful Read, so after a failure Reload still uses the earlier address.
  address_ = address;
  return 1;
}

int DbRecordBase::Reload() { return Read(address_) == vqDatabaseError::kNoError ? 1 : 0; }
