// DbRecord: a stored-list record made of up to 255 byte fields (DbField), field 0 being its name
// and the key of index 0. It reads, adds, finds, deletes and rewrites its stored form (FORMAT.md)
// in the attached vqIndexedDatabase. The stored form is built in memory and written in one write,
// so a stop at any point leaves a whole record or a block that is not tagged as one; a freed
// record loses its tag first, so that a block reused later never shows an old record again.
//
// Results: Read and Add return 0 or a vqDatabaseError code (also left as the data file's last
// error, or for a failed key insert as the index's); Find, Delete and WriteFields return 1 or 0.
// Without index 0 nothing is stored, found or deleted.
//
// Thread safety: none; a record belongs to the thread that uses its database (the GUI thread).
#pragma once

#include <cstdint>

#include "app/lists/stored_record.h"
#include "support/database/db_record.h"
#include "support/text/byte_buffer.h"

using DbField = vqByteBuffer;

class DbRecord : public DbRecordBase {
 public:
  // No database, no fields, tag all bits set.
  DbRecord();
  // Attached to `database` (when it has a data file) with SetFieldCount(fieldCount) empty fields.
  DbRecord(vqIndexedDatabase* database, uint32_t fieldCount);
  ~DbRecord() override;
  DbRecord(const DbRecord&) = delete;
  DbRecord& operator=(const DbRecord&) = delete;

  // Reads the record stored at data address `address` (one read of its block) and, only when
  // every check passes, replaces the fields with the stored ones and keeps the address. A stored
  // length 0 gives an empty field. 0; kWrongObjectType (another tag); kBadRecord (another address,
  // a field count outside 1..255, a length past the block); kDeletedBlock; kSynchronization;
  // kBadObjectAddress; kMemoryAllocation; kNoDatabaseOpen; a read code. On failure the record is
  // unchanged.
  vqDatabaseError Read(uint64_t address) override;
  // Stores the record as a new block (first fit) and inserts its key into index 0 (no flush).
  // 0; kNoDatabaseOpen; kBadRecord (no fields); kBufferOverflow (too large for a block); the
  // allocation's or the write's code; the index's code (kDuplicateEntry for a name already
  // stored), in which case the block is untagged and freed again.
  vqDatabaseError Add() override;
  // Looks field 0 up in index 0; 1 with the kept address set to the stored record's, else 0.
  // The fields are not read (Reload does that).
  int Find() override;
  // Removes the key of field 0 from index 0, checks that the record at its address carries that
  // name, untags the record and frees its block. 1 when all of it happened; 0 when the key is not
  // stored or a step failed (a failure after the key went leaves at most an unindexed record,
  // which the next open indexes again).
  int Delete() override;
  // 4 + 4 x count + the sum of the field lengths (saturates at UINT32_MAX).
  uint32_t StoredSize() const override;

  // Equal: the same count and every field byte-equal. Less and greater: field 0 only.
  bool operator==(const DbRecord& other) const;
  bool operator!=(const DbRecord& other) const { return !(*this == other); }
  bool operator<(const DbRecord& other) const;
  bool operator>(const DbRecord& other) const;

  // 0 is taken as 1, above 255 as 255. An array at least that large is kept (fields past the
  // count are emptied); otherwise a new array of empty fields replaces it. 1, or 0 when memory
  // runs out (then no fields at all).
  int SetFieldCount(uint32_t count);
  // Frees the fields; count 0.
  void FreeFields();
  uint32_t FieldCount() const { return fieldCount_; }
  // The bytes of field `index`, or null when there is no such field (or it never held bytes).
  uint8_t* Field(uint32_t index);
  const uint8_t* Field(uint32_t index) const;
  // The length of field `index`; 0 when there is no such field.
  uint32_t FieldLength(uint32_t index) const;
  // The field itself, or null when there is no such field.
  const DbField* FieldAt(uint32_t index) const;
  // Replaces field `index` with data[0..length). 1, or 0 (no such field, or memory ran out).
  int SetField(uint32_t index, const void* data, uint32_t length);

  // Copies the other record's fields (and its count); with `withAddress` also its tag, database
  // and data address. 1, or 0 when memory runs out.
  int CopyFrom(const DbRecord& other, bool withAddress);

  // Rewrites, in place at data address `address`, every field after field 0. It first reads the
  // stored record and refuses (0, nothing written) unless it is a live record with this tag whose
  // field count and every length equal this record's and whose name equals field 0 under the
  // name rule. The bytes go in one write. 1, or 0 (the code is the data file's).
  int WriteFields(uint64_t address);

  int64_t RecordTag() const { return recordTag_; }

 private:
  // Builds the stored form for data address `address` into `image`. False when memory runs out.
  bool BuildImage(uint64_t address, vqByteBuffer* image) const;
  // Reads and checks the record stored at `address`; `image` keeps the bytes the view points at.
  vqDatabaseError ReadStored(uint64_t address, vqByteBuffer* image, StoredRecordView* view);
  // Clears the tag of the record stored at `address`, so the block no longer reads as a record.
  vqDatabaseError Untag(uint64_t address);
  // Untags and frees the block of a record at `address` (the steps after its key is gone).
  int Discard(uint64_t address);
  vqDatabaseError SetError(vqDatabaseError code);

  int64_t recordTag_;
  uint32_t fieldCount_;
  uint32_t arraySize_;
  DbField* fields_;
};
