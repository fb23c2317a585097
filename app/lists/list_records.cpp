#include "app/lists/list_records.h"

#include <cstring>

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Longest UTF-8 sequence: a cut moves back at most this many bytes less one.
constexpr unsigned kMaxUtf8Sequence = 4;

}  // namespace

void AssignCutText(vqFixedString* field, const char* text) {
  // Every Assign here is given a text that fits, so none is cut.
  if (text == nullptr) {
    (void)field->Assign(nullptr);
    return;
  }
  const size_t length = strnlen(text, kFixedStringSize);
  if (length <= kFixedStringMaxLength) {
    (void)field->Assign(text);
    return;
  }
  // text[cut] is the first byte left out: moving back while it continues a character keeps
  // only whole characters.
  unsigned cut = kFixedStringMaxLength;
  for (unsigned i = 1; i < kMaxUtf8Sequence && cut > 0 && IsContinuationByte(text[cut]); ++i) --cut;
  if (IsContinuationByte(text[cut])) cut = kFixedStringMaxLength;  // not UTF-8 here
  if (cut == 0) {
    (void)field->Assign(nullptr);
  } else {
    (void)field->Assign(text, cut);
  }
}

ConnectionRecord::ConnectionRecord(vqIndexedDatabase* database)
    : DbRecord(database, kListRecordFields), port_(kNoPort) {}

void ConnectionRecord::Set(const char* name, const char* address, int port, const char* key) {
  ClearPort();
  AssignCutText(&name_, name);
  AssignCutText(&address_, address);
  port_ = port;
  AssignCutText(&key_, key);
  const uint32_t count = FieldCount();
  if (count > kConnectionName) SetField(kConnectionName, &name_, kFixedStringSize);
  if (count > kConnectionAddress) SetField(kConnectionAddress, &address_, kFixedStringSize);
  if (count > kConnectionPort) SetField(kConnectionPort, &port_, sizeof port_);
  if (count > kConnectionKey) {
    SetField(kConnectionKey, &key_, key != nullptr ? kFixedStringSize : 0);
  }
}

int ConnectionRecord::GetPort() const {
  if (FieldLength(kConnectionPort) != sizeof(vqInt32)) return kNoPort;
  vqInt32 port;
  std::memcpy(&port, Field(kConnectionPort), sizeof port);
  return port.Get();
}

RecipientRecord::RecipientRecord(vqIndexedDatabase* database)
    : DbRecord(database, kListRecordFields) {}

void RecipientRecord::Set(const char* nickname, const char* mailAddress) {
  AssignCutText(&nickname_, nickname);
  AssignCutText(&mailAddress_, mailAddress);
  const uint32_t count = FieldCount();
  if (count > kRecipientNickname) SetField(kRecipientNickname, &nickname_, kFixedStringSize);
  if (count > kRecipientAddress) SetField(kRecipientAddress, &mailAddress_, kFixedStringSize);
}
