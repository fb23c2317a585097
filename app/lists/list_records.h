// The records of the two stored lists: ConnectionRecord (previous connections: name, Internet
// address, port and an optional key) and RecipientRecord (invitation recipients: nickname and
// e-mail address). Both are DbRecords of 9 fields whose texts are stored as whole 256-byte
// fields, so every record of a list has the same stored size and can be rewritten in place.
//
// Texts longer than 255 bytes are cut at the last whole UTF-8 character that fits.
// Thread safety: none; a record belongs to the thread that uses its database.
#pragma once

#include <cstdint>

#include "app/lists/db_record.h"
#include "support/files/fixed_string.h"
#include "support/text/little_endian.h"

// Fields every list record is built with.
inline constexpr uint32_t kListRecordFields = 9;
// The port of a connection record without one.
inline constexpr int kNoPort = -1;

// Fields of a ConnectionRecord.
enum ConnectionField : uint32_t {
  kConnectionName = 0,
  kConnectionAddress = 1,
  kConnectionPort = 2,
  kConnectionKey = 3,
};
// Fields of a RecipientRecord.
enum RecipientField : uint32_t {
  kRecipientNickname = 0,
  kRecipientAddress = 1,
};

// Copies `text` (null = empty) into `field`, cut at the last whole UTF-8 character within 255
// bytes (bytes that are not UTF-8 are cut at 255).
void AssignCutText(vqFixedString* field, const char* text);

class ConnectionRecord : public DbRecord {
 public:
  // On `database` (null: unattached) with 9 empty fields; port kNoPort.
  explicit ConnectionRecord(vqIndexedDatabase* database = nullptr);

  void ClearPort() { port_ = kNoPort; }
  // Name, address, port and (when given) key; then fields 0 to 3 where the record has them: the
  // 256 name bytes, the 256 address bytes, the 4 port bytes, and the 256 key bytes with a key or
  // an empty field without one (the session key is stored only when a caller hands it over).
  void Set(const char* name, const char* address, int port, const char* key);
  // The port stored in field 2; kNoPort unless the field holds exactly 4 bytes.
  int GetPort() const;

  const char* Name() const { return name_.c_str(); }
  const char* InternetAddress() const { return address_.c_str(); }

 private:
  vqFixedString name_;
  vqFixedString address_;
  vqInt32 port_;
  vqFixedString key_;
};

class RecipientRecord : public DbRecord {
 public:
  // On `database` (null: unattached) with 9 empty fields.
  explicit RecipientRecord(vqIndexedDatabase* database = nullptr);

  // Both texts; field 0 := the 256 nickname bytes, field 1 := the 256 address bytes (where the
  // record has them).
  void Set(const char* nickname, const char* mailAddress);

  const char* Nickname() const { return nickname_.c_str(); }
  const char* MailAddress() const { return mailAddress_.c_str(); }

 private:
  vqFixedString nickname_;
  vqFixedString mailAddress_;
};
