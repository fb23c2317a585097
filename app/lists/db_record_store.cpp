// DbRecord: the stored form: reading, adding, finding, deleting and rewriting a record.
#include "app/lists/db_record.h"

#include <cstring>
#include <new>
#include <span>

#include "app/lists/db_key.h"
#include "support/files/name_compare.h"
#include "support/text/little_endian.h"

namespace {

// Index 0 holds the lists' one key: the name.
constexpr int kNameIndex = 0;

uint8_t* Put32(uint8_t* at, uint32_t value) {
  EncodeLittleEndian32(value, std::span<uint8_t, 4>(at, 4));
  return at + 4;
}

uint8_t* Put64(uint8_t* at, int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  Put32(at, static_cast<uint32_t>(bits));
  return Put32(at + 4, static_cast<uint32_t>(bits >> 32));
}

// The name a stored field 0 carries (read no further than its length).
void StoredName(const StoredRecordView& view, vqFixedString* name) {
  vqByteBuffer field;
  // Short of memory the name stays empty, and the caller's comparison refuses it.
  if (view.FieldLength(0) > 0) (void)field.Assign(view.FieldData(0), view.FieldLength(0));
  AssignFieldName(name, field);
}

}  // namespace

vqDatabaseError DbRecord::SetError(vqDatabaseError code) {
  return Database() != nullptr ? Database()->SetDataError(code) : code;
}

bool DbRecord::BuildImage(uint64_t address, vqByteBuffer* image) const {
  const uint32_t size = kRecordPrefixSize + StoredSize();
  if (image->Allocate(size) == nullptr) return false;
  uint8_t* at = Put64(image->Data(), recordTag_);
  at = Put64(at, static_cast<int64_t>(address));
  at = Put32(at, fieldCount_);
  for (uint32_t i = 0; i < fieldCount_; ++i) {
    const uint32_t length = fields_[i].Length();
    at = Put32(at, length);
    if (length > 0) {
      std::memcpy(at, fields_[i].Data(), length);
      at += length;
    }
  }
  return true;
}

vqDatabaseError DbRecord::ReadStored(uint64_t address, vqByteBuffer* image,
                                     StoredRecordView* view) {
  vqDatabase* file = DataFile();
  if (file == nullptr) return vqDatabaseError::kNoDatabaseOpen;
  const vqDatabaseError read = ReadRecordBlock(file, address, image);
  if (read != vqDatabaseError::kNoError) return read;
  return SetError(view->Parse(image->Data(), image->Length(), address, recordTag_));
}

vqDatabaseError DbRecord::Read(uint64_t address) {
  vqByteBuffer image;
  StoredRecordView view;
  const vqDatabaseError checked = ReadStored(address, &image, &view);
  if (checked != vqDatabaseError::kNoError) return checked;
  // The new fields are made apart and swapped in, so that a failure leaves the record as it was.
  const uint32_t count = view.FieldCount();
  DbField* fresh = new (std::nothrow) DbField[count];
  if (fresh == nullptr) return SetError(vqDatabaseError::kMemoryAllocation);
  for (uint32_t i = 0; i < count; ++i) {
    if (view.FieldLength(i) > 0 && !fresh[i].Assign(view.FieldData(i), view.FieldLength(i))) {
      delete[] fresh;
      return SetError(vqDatabaseError::kMemoryAllocation);
    }
  }
  FreeFields();
  fields_ = fresh;
  arraySize_ = count;
  fieldCount_ = count;
  SetAddress(address);
  return vqDatabaseError::kNoError;
}

vqDatabaseError DbRecord::Add() {
  vqDatabase* file = DataFile();
  if (file == nullptr) return vqDatabaseError::kNoDatabaseOpen;
  if (fieldCount_ == 0) return SetError(vqDatabaseError::kBadRecord);
  const uint64_t size = uint64_t{kRecordPrefixSize} + StoredSize();
  if (size > UINT32_MAX - file->BlockOverhead()) return SetError(vqDatabaseError::kBufferOverflow);
  vqByteBuffer image;
  if (image.Allocate(static_cast<uint32_t>(size)) == nullptr) {
    return SetError(vqDatabaseError::kMemoryAllocation);
  }
  const uint64_t address = file->Allocate(static_cast<uint32_t>(size), kAllocFirstFit);
  if (address == 0) return file->LastError();
  BuildImage(address, &image);  // cannot fail: the block is already large enough
  const vqDatabaseError written = file->Write(image.Data(), image.Length(), address);
  if (written != vqDatabaseError::kNoError) {
    // A block that cannot be given back is only space lost; the write's code is the one reported.
    (void)file->DeleteBlock(address, false);
    return SetError(written);
  }
  DbKey key;
  DbKey work;
  key.Set(fields_[0], address, recordTag_);
  if (!IndexInsert(&key, &work, kNameIndex, false)) {
    const vqDatabaseError refused = Database()->IndexError(kNameIndex);
    // No unindexed copy may stay behind to turn up later beside the stored one.
    Discard(address);
    return refused;
  }
  SetAddress(address);
  return vqDatabaseError::kNoError;
}

int DbRecord::Find() {
  if (fieldCount_ == 0) return 0;
  DbKey key;
  DbKey work;
  key.Set(fields_[0], 0, 0);
  if (!IndexFind(&key, &work, kNameIndex, false)) return 0;
  SetAddress(key.RecordAddress());
  return 1;
}

vqDatabaseError DbRecord::Untag(uint64_t address) {
  vqDatabase* file = DataFile();
  if (file == nullptr) return vqDatabaseError::kNoDatabaseOpen;
  const uint8_t zero[8] = {};
  return file->Write(zero, sizeof zero, address);
}

int DbRecord::Discard(uint64_t address) {
  if (Untag(address) != vqDatabaseError::kNoError) return 0;
  return DeleteAt(address);
}

int DbRecord::Delete() {
  if (fieldCount_ == 0) return 0;
  DbKey key;
  DbKey work;
  key.Set(fields_[0], 0, 0);
  if (!IndexFind(&key, &work, kNameIndex, false)) return 0;
  const uint64_t address = key.RecordAddress();
  vqFixedString name;
  (void)name.Assign(key.Name());  // a key's name always fits the field
  if (!IndexDelete(&key, &work, kNameIndex, false)) return 0;
  SetAddress(address);
  // The key is gone; the block is freed only when it is the record the key named.
  vqByteBuffer image;
  StoredRecordView view;
  if (ReadStored(address, &image, &view) != vqDatabaseError::kNoError) return 0;
  vqFixedString stored;
  StoredName(view, &stored);
  if (!NameEqual(stored.c_str(), name.c_str())) {
    SetError(vqDatabaseError::kBadIndexKey);
    return 0;
  }
  return Discard(address);
}

int DbRecord::WriteFields(uint64_t address) {
  if (fieldCount_ == 0) return 0;
  vqByteBuffer stored;
  StoredRecordView view;
  if (ReadStored(address, &stored, &view) != vqDatabaseError::kNoError) return 0;
  bool same = view.FieldCount() == fieldCount_;
  for (uint32_t i = 0; same && i < fieldCount_; ++i) {
    same = view.FieldLength(i) == fields_[i].Length();
  }
  if (same) {
    vqFixedString storedName;
    vqFixedString name;
    StoredName(view, &storedName);
    AssignFieldName(&name, fields_[0]);
    same = NameEqual(storedName.c_str(), name.c_str());
  }
  if (!same) {
    SetError(vqDatabaseError::kBadRecord);
    return 0;
  }
  if (fieldCount_ == 1) return 1;
  // Everything from field 1's length word to the end, in one write (the length words are equal).
  vqByteBuffer image;
  if (!BuildImage(address, &image)) {
    SetError(vqDatabaseError::kMemoryAllocation);
    return 0;
  }
  const uint32_t from = view.LengthWordOffset(1);
  return DataFile()->Write(image.Data() + from, image.Length() - from, address + from) ==
                 vqDatabaseError::kNoError
             ? 1
             : 0;
}
