#include "dialogs/recipient_list.h"

#include <cstring>

#include "app/lists/list_records.h"
#include "app/lists/list_steps.h"
#include "support/files/name_compare.h"

namespace {

// The text a stored field holds: its bytes up to the first zero byte; empty when the record has
// no such field.
vqString FieldText(const DbRecord& record, uint32_t field) {
  const uint8_t* bytes = record.Field(field);
  const uint32_t length = record.FieldLength(field);
  if (bytes == nullptr || length == 0) return vqString();
  const char* chars = reinterpret_cast<const char*>(bytes);
  return StringOfBytes(chars, static_cast<uint32_t>(strnlen(chars, length)));
}

RecipientEntry EntryOf(const DbRecord& record) {
  return RecipientEntry{FieldText(record, kRecipientNickname),
                        FieldText(record, kRecipientAddress)};
}

// The entry stored under `record`'s nickname, read back; false when it cannot be found or read.
bool ReadStored(RecipientRecord& record, RecipientEntry* stored) {
  RecipientRecord probe(record.Database());
  if (!probe.CopyFrom(record, false) || !probe.Find() || !probe.Reload()) return false;
  *stored = EntryOf(probe);
  return true;
}

}  // namespace

vqString RecipientList::Line(const RecipientEntry& entry) {
  vqString line;
  line << entry.nickname << " - " << entry.address;
  return line;
}

int RecipientList::Fill(vqIndexedDatabase* database) {
  entries_.clear();
  RecipientRecord record(database);
  if (record.Database() == nullptr) return 0;
  ForEachListEntry(record, [this](DbRecord& stored) {
    entries_.push_back(EntryOf(stored));
    return true;
  });
  return static_cast<int>(entries_.size());
}

RecipientList::AddResult RecipientList::Add(vqIndexedDatabase* database,
                                            const vqString& nicknameField,
                                            const vqString& addressField, RecipientEntry* shown) {
  vqString nickname = Trimmed(nicknameField);
  const vqString address = Trimmed(addressField);
  if (nickname.IsEmpty()) nickname = kAddNickname;
  if (address.IsEmpty()) return AddResult::kRefused;

  RecipientRecord record(database);
  record.Set(nickname.c_str(), address.c_str());
  // Without a stored form the line shows the fields as they would be stored.
  RecipientEntry entry = EntryOf(record);
  AddResult result = AddResult::kNoDatabase;
  if (record.Database() != nullptr) {
    result = SaveListEntry(record) == 1 ? AddResult::kStored : AddResult::kStoreFailed;
    // The stored nickname keeps the letter case it was first stored with.
    if (result == AddResult::kStored) (void)ReadStored(record, &entry);
  }
  const int old = IndexOf(entry.nickname.c_str());
  if (old >= 0) entries_.erase(entries_.begin() + old);
  entries_.push_back(entry);
  if (shown != nullptr) *shown = entry;
  return result;
}

ListRemoval RecipientList::Remove(vqIndexedDatabase* database, const RecipientEntry& entry) {
  RecipientRecord record(database);
  if (record.Database() == nullptr) return ListRemoval::kNotRemoved;
  record.Set(entry.nickname.c_str(), entry.address.c_str());
  const ListRemoval result = RemoveListEntry(record);
  if (result != ListRemoval::kRemoved) {
    Fill(database);
    return result;
  }
  const int old = IndexOf(entry.nickname.c_str());
  if (old >= 0) entries_.erase(entries_.begin() + old);
  return result;
}

int RecipientList::IndexOf(const char* nickname) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (CompareFileNamesNoCase(entries_[i].nickname.c_str(), nickname) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}
