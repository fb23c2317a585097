// DbRecord: the fields, copying and comparing (the stored-form steps are in db_record_store.cpp).
#include "app/lists/db_record.h"

#include <new>

DbRecord::DbRecord() : recordTag_(kDbRecordTag), fieldCount_(0), arraySize_(0), fields_(nullptr) {}

// The members start empty because SetFieldCount reads them; when its allocation fails the record
// stays at count 0.
DbRecord::DbRecord(vqIndexedDatabase* database, uint32_t fieldCount)
    : DbRecordBase(database),
      recordTag_(kDbRecordTag),
      fieldCount_(0),
      arraySize_(0),
      fields_(nullptr) {
  SetFieldCount(fieldCount);
}

DbRecord::~DbRecord() { FreeFields(); }

int DbRecord::SetFieldCount(uint32_t count) {
  if (count == 0) count = 1;
  if (count > kMaxFieldCount) count = kMaxFieldCount;
  // Going from 9 fields to 3 clears fields 3 to 8 but keeps the array, so a later return to 9
  // finds them empty and allocates nothing. Going from 3 to 9 on an array of 3 drops the old
  // contents.
  if (fields_ != nullptr && arraySize_ >= count) {
    for (uint32_t i = count; i < fieldCount_; ++i) fields_[i].Clear();
    fieldCount_ = count;
    return 1;
  }
  DbField* fresh = new (std::nothrow) DbField[count];
  FreeFields();
  if (fresh == nullptr) return 0;
  fields_ = fresh;
  arraySize_ = count;
  fieldCount_ = count;
  return 1;
}

void DbRecord::FreeFields() {
  delete[] fields_;
  fields_ = nullptr;
  arraySize_ = 0;
  fieldCount_ = 0;
}

const DbField* DbRecord::FieldAt(uint32_t index) const {
  // Bounded by the count in use, not arraySize_, so spare fields of a kept array stay out of
  // reach.
  return fields_ != nullptr && index < fieldCount_ ? &fields_[index] : nullptr;
}

uint8_t* DbRecord::Field(uint32_t index) {
  return fields_ != nullptr && index < fieldCount_ ? fields_[index].Data() : nullptr;
}

const uint8_t* DbRecord::Field(uint32_t index) const {
  const DbField* field = FieldAt(index);
  return field != nullptr ? field->Data() : nullptr;
}

uint32_t DbRecord::FieldLength(uint32_t index) const {
  const DbField* field = FieldAt(index);
  return field != nullptr ? field->Length() : 0;
}

int DbRecord::SetField(uint32_t index, const void* data, uint32_t length) {
  if (fields_ == nullptr || index >= fieldCount_) return 0;
  // With length 0 the data pointer is not looked at, so it may be null.
  if (length == 0) {
    fields_[index].Clear();
    return 1;
  }
  return fields_[index].Assign(data, length);
}

uint32_t DbRecord::StoredSize() const {
  // Summed in 64 bits so that large lengths cannot wrap: nine fields, two of 256 bytes and the
  // rest empty, give 4 + 36 + 512 = 552.
  uint64_t size = kRecordCountSize + uint64_t{kFieldLengthSize} * fieldCount_;
  for (uint32_t i = 0; i < fieldCount_; ++i) size += fields_[i].Length();
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

int DbRecord::CopyFrom(const DbRecord& other, bool withAddress) {
  if (&other == this) return 1;
  if (withAddress) {
    recordTag_ = other.recordTag_;
    // A source without a database leaves this record's own attached. When SetDatabase fails, the
    // tag is already taken over but the address and fields are not.
    if (other.Database() != nullptr &&
        SetDatabase(other.Database()) != vqDatabaseError::kNoError) {
      return 0;
    }
    SetAddress(other.Address());
  }
  // A source with no fields gives one empty field here, since count 0 is raised to 1; the two then
  // compare unequal.
  if (!SetFieldCount(other.fieldCount_)) return 0;
  for (uint32_t i = 0; i < fieldCount_; ++i) {
    const DbField* field = other.FieldAt(i);
    if (field == nullptr || field->Length() == 0) {
      fields_[i].Clear();
    } else if (!fields_[i].Assign(field->Data(), field->Length())) {
      return 0;
    }
  }
  return 1;
}

bool DbRecord::operator==(const DbRecord& other) const {
  if (fieldCount_ != other.fieldCount_) return false;
  for (uint32_t i = 0; i < fieldCount_; ++i) {
    if (CompareBuffers(fields_[i], other.fields_[i]) != 0) return false;
  }
  return true;
}

namespace {

// Field 0 of both records (an empty field for a record without one), compared.
int CompareNames(const DbRecord& a, const DbRecord& b) {
  static const DbField kEmpty;
  const DbField* first = a.FieldAt(0);
  const DbField* second = b.FieldAt(0);
  return CompareBuffers(first != nullptr ? *first : kEmpty, second != nullptr ? *second : kEmpty);
}

}  // namespace

// Records with the same name but different later fields are neither less nor greater, yet
// operator== calls them unequal.
bool DbRecord::operator<(const DbRecord& other) const { return CompareNames(*this, other) < 0; }

bool DbRecord::operator>(const DbRecord& other) const { return CompareNames(*this, other) > 0; }
