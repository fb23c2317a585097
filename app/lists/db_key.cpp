#include "app/lists/db_key.h"

#include <cstring>

#include "support/files/name_compare.h"

void ClearKeyData(DbKeyData* data) {
  (void)data->name.Assign(nullptr);  // a null text empties the field: nothing is cut
  data->address = 0;
  data->tag = 0;
}

void AssignFieldName(vqFixedString* name, const vqByteBuffer& field) {
  if (field.Length() == 0 || field.Data() == nullptr) {
    (void)name->Assign(nullptr);  // a null text empties the field: nothing is cut
    return;
  }
  // A key holds at most the first 255 characters of its name field, as the key file stores it.
  (void)name->Assign(reinterpret_cast<const char*>(field.Data()), field.Length());
}

DbKey::DbKey() : vqBtreeKey(reinterpret_cast<uint8_t*>(&data_)) {}

DbKey::DbKey(const DbKeyData& value) : vqBtreeKey(reinterpret_cast<uint8_t*>(&data_)) {
  // A field's text always fits another field.
  if (&value.name != &data_.name) (void)data_.name.Assign(value.name.c_str());
  data_.address = value.address;
  data_.tag = value.tag;
}

const char* DbKey::TerminatedName(char* spare) const {
  const char* name = reinterpret_cast<const char*>(&data_.name);
  if (name[kFixedStringMaxLength] == '\0') return name;
  std::memcpy(spare, name, kFixedStringMaxLength);
  spare[kFixedStringMaxLength] = '\0';
  return spare;
}

const char* DbKey::Name() {
  reinterpret_cast<char*>(&data_.name)[kFixedStringMaxLength] = '\0';
  return data_.name.c_str();
}

bool DbKey::IsEqual(const vqBtreeKey& other) const {
  char mine[kFixedStringSize];
  char theirs[kFixedStringSize];
  return NameEqual(TerminatedName(mine),
                   static_cast<const DbKey&>(other).TerminatedName(theirs));
}

bool DbKey::IsGreater(const vqBtreeKey& other) const {
  char mine[kFixedStringSize];
  char theirs[kFixedStringSize];
  return NameGreater(TerminatedName(mine),
                     static_cast<const DbKey&>(other).TerminatedName(theirs));
}

void DbKey::Set(const vqByteBuffer& field, uint64_t address, int64_t tag) {
  AssignFieldName(&data_.name, field);
  data_.address = static_cast<int64_t>(address);
  data_.tag = tag;
}
