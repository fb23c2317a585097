/*
 * Stores named test records in a database file and finds them through index 0, whose keys pair a
 * name with the address of the record's block. Adding writes the block before its key, and
 * deleting frees the block before removing the key, so a stop between the steps can leave one
 * without the other. Deletion therefore checks what a block holds before freeing it, and the
 * rebuild ignores old keys altogether, walking the file's blocks and making a key for each live
 * record it can read.
 */
#include "record_test_helper.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "db_test_helper.h"

vqDatabaseError TestRecord::Read(uint64_t address) {
  uint8_t header[kDbObjectHeaderSize];
  vqDatabaseError result = ReadObjectHeader(header, address);
  if (result != vqDatabaseError::kNoError) return result;
  if (Get64(std::vector<uint8_t>(header, header + 16), 0) != ~uint64_t{0}) {
    return Database()->SetDataError(vqDatabaseError::kWrongObjectType);
  }
  // These reads give no address: they carry on from where the object header ended, so their order
  // must match the layout Add writes.
  std::vector<uint8_t> head(4 + TestKey::kNameSize + 4);
  result = DataFile()->Read(head.data(), head.size());
  if (result != vqDatabaseError::kNoError) return result;
  const uint32_t length = Get32(head, 4 + TestKey::kNameSize);
  // Checked before the body is sized, so a damaged length cannot ask for a huge buffer; 4096
  // itself still passes.
  if (length > 4096) return Database()->SetDataError(vqDatabaseError::kBadFieldLength);
  std::string body(length, '\0');
  result = DataFile()->Read(body.data(), length);
  if (result != vqDatabaseError::kNoError) return result;
  const char* name = reinterpret_cast<const char*>(head.data() + 4);
  // The name is padded with zeros, and one that fills the whole field has no terminator, hence the
  // bounded length.
  name_.assign(name, strnlen(name, TestKey::kNameSize));
  body_ = body;
  SetAddress(address);
  return vqDatabaseError::kNoError;
}

vqDatabaseError TestRecord::Add() {
  vqDatabase* file = DataFile();
  const uint64_t address = file->Allocate(StoredSize() + 16, kAllocFirstFit);
  if (address == 0) return file->LastError();
  SetAddress(address);
  std::vector<uint8_t> bytes(16 + StoredSize(), 0);
  Put64(&bytes, 0, ~uint64_t{0});
  Put64(&bytes, 8, address);
  Put32(&bytes, 16, TestKey::kNameSize);
  std::copy(name_.begin(), name_.end(), bytes.begin() + 20);
  Put32(&bytes, 20 + TestKey::kNameSize, static_cast<uint32_t>(body_.size()));
  std::copy(body_.begin(), body_.end(), bytes.begin() + 24 + TestKey::kNameSize);
  // Written at the current file position, so nothing may move it after Allocate.
  vqDatabaseError result = file->Write(bytes.data(), bytes.size());
  if (result != vqDatabaseError::kNoError) return result;
  TestKey key(name_, address);
  TestKey work;
  if (!IndexInsert(&key, &work, 0, false)) return Database()->IndexError(0);
  return vqDatabaseError::kNoError;
}

int TestRecord::Find() {
  TestKey key(name_);
  TestKey work;
  if (!IndexFind(&key, &work, 0, false)) return 0;
  SetAddress(key.Payload());
  return 1;
}

int TestRecord::Delete() {
  if (!Find()) return 0;
  // A key left behind by a delete cut short between its two steps names a freed block, which a
  // later store may have taken: free the block only while it still holds this record.
  if (HoldsRecordOf(Database(), Address(), name_) && !DeleteAt(Address())) return 0;
  TestKey key(name_);
  TestKey work;
  return IndexDelete(&key, &work, 0, false);
}

bool HoldsRecordOf(vqIndexedDatabase* db, uint64_t address, const std::string& name) {
  vqDatabase* file = db->DataFile();
  BlockHeader header;
  // Rules out an address too small to have a header before it, where the unsigned subtraction
  // would wrap.
  if (address < file->BlockHeaderSize() ||
      file->ReadBlockHeader(&header, address - file->BlockHeaderSize()) !=
          vqDatabaseError::kNoError ||
      header.kind.Get() != kDbStatusLive) {
    return false;
  }
  TestRecord stored(db);
  const CaseInsensitiveLess less;
  return stored.ReadAt(address) && !less(stored.name(), name) && !less(name, stored.name());
}

vqDatabaseError RebuildTestIndex(vqIndexedDatabase* db, const std::string& indexName, int order) {
  TestKey prototype;
  vqDatabaseError result = db->CreateIndex(indexName.c_str(), 0, prototype, order, 1, 'E');
  if (result != vqDatabaseError::kNoError) return result;
  vqDatabase* file = db->DataFile();
  vqBtree* tree = db->GetIndex(0);
  const uint64_t end = file->GetFreeSpace();
  for (uint64_t at = file->FindNextBlock(0); at != 0 && at + file->BlockHeaderSize() < end;) {
    BlockHeader header;
    result = file->Read(&header, sizeof(header), at);
    if (result != vqDatabaseError::kNoError) return result;
    // A zero length would keep the walk on the same block for ever.
    if (header.checkWord.Get() != kDbCheckWord || header.length.Get() == 0) {
      ++at;  // damaged bytes between blocks: resynchronise
      continue;
    }
    if (header.kind.Get() == kDbStatusLive) {
      TestRecord record(db);
      if (record.ReadAt(at + file->BlockHeaderSize())) {
        TestKey key(record.name(), at + file->BlockHeaderSize());
        TestKey work;
        // A record stored twice (the first copy's index entry was lost) is indexed once.
        if (!tree->Insert(&key, &work, false) &&
            tree->LastError() != vqDatabaseError::kDuplicateEntry) {
          return tree->LastError();
        }
      }
    }
    // The length spans header and data: a block at 100 with length 64 puts the next at 164.
    at += header.length.Get();
  }
  // Reached only after the whole walk; an earlier error return skips it.
  db->SetNeedsRebuild(0, false);
  return tree->Flush(true);
}
