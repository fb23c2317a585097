// DbKey: the key of a stored list's index: the record's name, its data address and its record tag
// (272 bytes, see FORMAT.md). Keys compare by name alone, under the program's name rule
// (NameEqual / NameGreater): once the lists are open, without regard to case.
//
// Thread safety: none; a key belongs to the thread that uses its database.
#pragma once

#include <cstdint>

#include "support/database/btree_key.h"
#include "support/files/fixed_string.h"
#include "support/text/byte_buffer.h"
#include "support/text/little_endian.h"

// The stored image of a key.
struct DbKeyData {
  vqFixedString name;  // the record's field 0, at most 255 bytes, zero-padded
  vqInt64 address;     // data address of the stored record
  vqInt64 tag;         // the stored record's tag
};
inline constexpr int kDbKeySize = 272;
static_assert(sizeof(DbKeyData) == kDbKeySize && alignof(DbKeyData) == 1);

// Empties the name and sets both numbers to 0.
void ClearKeyData(DbKeyData* data);

class DbKey : public vqBtreeKey {
 public:
  // An empty name, address and tag 0.
  DbKey();
  // A copy of `value` (its name through vqFixedString::Assign).
  explicit DbKey(const DbKeyData& value);

  int KeySize() const override { return kDbKeySize; }
  bool IsEqual(const vqBtreeKey& other) const override;
  bool IsGreater(const vqBtreeKey& other) const override;

  // Name := the text of `field` (a record's field 0), read no further than the field's length;
  // address and tag as given.
  void Set(const vqByteBuffer& field, uint64_t address, int64_t tag);

  // The name; always terminated within its field (bytes loaded from a damaged index may lack the
  // terminator: the last byte is then cleared).
  const char* Name();
  uint64_t RecordAddress() const { return static_cast<uint64_t>(data_.address.Get()); }
  int64_t RecordTag() const { return data_.tag.Get(); }
  DbKeyData& Data() { return data_; }

 private:
  // The name, or a terminated copy of it in spare[0..kFixedStringSize) when its last byte is set.
  const char* TerminatedName(char* spare) const;

  DbKeyData data_;
};

// Copies the text of a record field into a name field, reading no further than the field's
// length (an empty field gives an empty name).
void AssignFieldName(vqFixedString* name, const vqByteBuffer& field);
