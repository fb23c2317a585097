// DbRecordBase: the base of every stored record. It links a record to a vqIndexedDatabase, keeps
// the file address of the record (one member, shared with the derived classes: a Find followed by
// Reload reads the record that was found), and supplies the steps that store, read, delete and
// index records. Every stored record begins with a 16-byte object header whose layout belongs to
// the derived class.
//
// Thread safety: none; a record is used by the thread that uses its database.
#pragma once

#include <cstdint>

#include "support/database/btree_key.h"
#include "support/database/indexed_database.h"

inline constexpr size_t kDbObjectHeaderSize = 16;

class DbRecordBase {
 public:
  // Attaches `database` when it has a data file (see SetDatabase); the kept address is 0.
  explicit DbRecordBase(vqIndexedDatabase* database = nullptr);
  virtual ~DbRecordBase() = default;
  DbRecordBase(const DbRecordBase&) = delete;
  DbRecordBase& operator=(const DbRecordBase&) = delete;

  // Reads the stored record at `address` into this object; 0 or a code.
  [[nodiscard]] virtual vqDatabaseError Read(uint64_t address) = 0;
  // Stores this record as a new one and indexes it; 0 or a code.
  [[nodiscard]] virtual vqDatabaseError Add() = 0;
  // Looks this record's key up; 1 when found (the kept address is then the stored record's).
  [[nodiscard]] virtual int Find() = 0;
  // Deletes the stored record of this record's key and its index entry; 1 or 0.
  [[nodiscard]] virtual int Delete() = 0;
  // Bytes the record occupies after its object header.
  virtual uint32_t StoredSize() const = 0;

  // Attaches the record. Returns 0, or kNoDatabaseOpen when `database` is null or has no data
  // file (the record then stays as it was).
  [[nodiscard]] vqDatabaseError SetDatabase(vqIndexedDatabase* database);
  vqIndexedDatabase* Database() const { return database_; }
  uint64_t Address() const { return address_; }
  void SetAddress(uint64_t address) { address_ = address; }

  // Write or read the 16-byte object header at `address` of the data file. 0, kNoDatabaseOpen
  // (not attached), or the data file's code.
  [[nodiscard]] vqDatabaseError WriteObjectHeader(const uint8_t header[kDbObjectHeaderSize],
                                                  uint64_t address);
  [[nodiscard]] vqDatabaseError ReadObjectHeader(uint8_t header[kDbObjectHeaderSize],
                                                 uint64_t address);

  // Without `update`: Add. With it: Find, and Add only when no record of the key is stored (a
  // stored one is left untouched). 1 when the record is now stored, 0 when adding failed.
  [[nodiscard]] int Save(bool update);
  // Marks the data block at `address` deleted ('D'). 1, or 0 (code in the data file).
  [[nodiscard]] int DeleteAt(uint64_t address);
  // Insert, Find or Delete on index `index` of the attached database. 1, or 0 (also when there
  // is no such index; the code is in the index's file).
  [[nodiscard]] int IndexInsert(vqBtreeKey* key, vqBtreeKey* work, int index, bool flush);
  [[nodiscard]] int IndexFind(vqBtreeKey* key, vqBtreeKey* work, int index, bool reload);
  [[nodiscard]] int IndexDelete(vqBtreeKey* key, vqBtreeKey* work, int index, bool flush);
  // Read at `address` and keep the address on success; 1 or 0.
  [[nodiscard]] int ReadAt(uint64_t address);
  // Read at the kept address; 1 or 0.
  [[nodiscard]] int Reload();

 protected:
  vqDatabase* DataFile() const {
    return database_ != nullptr ? database_->DataFile() : nullptr;
  }

 private:
  vqIndexedDatabase* database_;
  uint64_t address_;
};
