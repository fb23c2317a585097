// DbRecord and the two list records: the stored bytes, reading them back only when every check
// passes, rewriting in place only over a record of the same shape, and freeing only what a key
// names.
#include "app/lists/db_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/lists/db_key.h"
#include "app/lists/list_records.h"
#include "app/lists/open_database.h"
#include "lists_test_helper.h"
#include "support/database/database.h"
#include "support/files/name_compare.h"
#include "tests/common/file_bytes.h"

namespace {

// Fills up with zero bytes to the fixed size of a stored text field; text longer than size would
// be cut.
std::vector<uint8_t> Padded(const std::string& text, size_t size) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.resize(size, 0);
  return bytes;
}

// Lowest byte first, whatever the machine's own order: 592 is 0x250 and becomes 50 02 00 00.
void Append32(std::vector<uint8_t>* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The low half goes first, which keeps all eight bytes in lowest-first order.
void Append64(std::vector<uint8_t>* bytes, uint64_t value) {
  Append32(bytes, static_cast<uint32_t>(value));
  Append32(bytes, static_cast<uint32_t>(value >> 32));
}

// A field is stored as a four-byte length and then its bytes, so a 256-byte text takes 260 bytes
// and an empty field takes 4.
void AppendField(std::vector<uint8_t>* bytes, const std::vector<uint8_t>& field) {
  Append32(bytes, static_cast<uint32_t>(field.size()));
  bytes->insert(bytes->end(), field.begin(), field.end());
}

// There is no range check: from + count must not pass the end of bytes, so callers make sure of
// the size first.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
  return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

// Stores one connection and returns its data address, the value that Read, ReadAt and WriteFields
// take. A failed Add is recorded as a failure but does not stop the calling test.
uint64_t AddConnection(vqIndexedDatabase* db, const char* name, const char* address, int port,
                       const char* key = nullptr) {
  ConnectionRecord record(db);
  record.Set(name, address, port, key);
  EXPECT_EQ(vqDatabaseError::kNoError, record.Add()) << name;
  return record.Address();
}

TEST(ListRecordBytes, ConnectionAndRecipientBlocksAreTheStoredLayout) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  ConnectionRecord home(db.get());
  home.Set("Home", "10.0.0.1", 5000, nullptr);
  // The stored size is the field count and the fields: 4 + 260 + 260 + 8 for the port + 6 empty
  // fields of 4 = 556. The block is 36 bytes longer: 20 for its header, 8 for the tag and 8 for
  // the record's own address.
  EXPECT_EQ(556u, home.StoredSize());
  ASSERT_EQ(vqDatabaseError::kNoError, home.Add());
  EXPECT_EQ(kFirstRecord, home.Address());
  RecipientRecord ann(db.get());
  ann.Set("Ann", "ann@example.org");
  EXPECT_EQ(552u, ann.StoredSize());
  ASSERT_EQ(vqDatabaseError::kNoError, ann.Add());
  // The bytes are read from the file itself below, so what the database still holds back must be
  // written first.
  ASSERT_EQ(vqDatabaseError::kNoError, db->Flush());

  // The expected block is built by hand, so a change to the stored layout fails here even if
  // writing and reading still agree with each other. The first 20 bytes are the block header; the
  // record's data address is just after them.
  std::vector<uint8_t> expected;
  Append32(&expected, 0xFEFE);
  Append32(&expected, 592);
  Append32(&expected, 'N');
  Append64(&expected, 0);
  Append64(&expected, ~uint64_t{0});
  Append64(&expected, kFirstRecord);
  Append32(&expected, 9);
  AppendField(&expected, Padded("Home", 256));
  AppendField(&expected, Padded("10.0.0.1", 256));
  // Port 5000 is 0x1388, stored lowest byte first.
  AppendField(&expected, {0x88, 0x13, 0x00, 0x00});
  for (int i = 3; i < 9; ++i) Append32(&expected, 0);
  const std::vector<uint8_t> data = ReadBytes(files.DataPath());
  // Guards the slices below, which would otherwise run past the end of a short file.
  ASSERT_GE(data.size(), kHeapStart + 592 + 588);
  EXPECT_EQ(expected, Slice(data, kHeapStart, 592));

  // The second block follows the first with no gap. Its own address field is at 20 + 8 = 28 and
  // holds the data address, recipient + 20. The mail address starts after the header, 20 bytes of
  // tag, address and count, field 0 with its length (260) and its own length (4).
  const uint64_t recipient = kHeapStart + 592;
  EXPECT_EQ(588u, Get32(data, recipient + 4));
  EXPECT_EQ(recipient + 20, Get64(data, recipient + 28));
  EXPECT_EQ(Padded("ann@example.org", 256), Slice(data, recipient + 20 + 24 + 260, 256));
  EXPECT_EQ(data.size(), kHeapStart + 592 + 588);
}

// A record whose every field holds something, so that a read that changed it would show.
void FillWithOldValues(DbRecord* record) {
  ASSERT_EQ(1, record->SetFieldCount(9));
  for (uint32_t i = 0; i < 9; ++i) {
    const std::string text = "old value " + std::to_string(i);
    ASSERT_EQ(1, record->SetField(i, text.data(), static_cast<uint32_t>(text.size())));
  }
}

// One damaged value in a stored Home record and the error that reading it must give. A wide value
// is written as eight bytes, otherwise as four, to match the size of the field hit.
struct ReadRefusal {
  const char* name;
  size_t offset;  // from the data address
  bool wide;
  uint64_t value;
  vqDatabaseError code;
};

// Offsets follow the stored layout: tag at 0, own address at 8, field count at 16, first length at
// 20. The data is 572 bytes long and the last length sits at 568, so a length of 1 there needs the
// byte at 572, one past the end. A tenth field would likewise need its length at 572. With
// 0xFFFFFFF0, a sum kept in 32 bits would wrap to a small number and seem to fit.
const ReadRefusal kReadRefusals[] = {
    {"another tag", 0, true, 0x1234, vqDatabaseError::kWrongObjectType},
    {"another own address", 8, true, kFirstRecord + 1, vqDatabaseError::kBadRecord},
    {"field count 0", 16, false, 0, vqDatabaseError::kBadRecord},
    {"field count 300", 16, false, 300, vqDatabaseError::kBadRecord},
    {"first length past the block", 20, false, 100000, vqDatabaseError::kBadRecord},
    {"length far past the end of any buffer", 20, false, 0xFFFFFFF0u, vqDatabaseError::kBadRecord},
    {"last length one byte past the block", 20 + 260 + 260 + 8 + 5 * 4, false, 1,
     vqDatabaseError::kBadRecord},
    {"more fields than the block holds", 16, false, 10, vqDatabaseError::kBadRecord},
};

TEST(ListRecordRead, RefusesABadRecordAndLeavesTheRecordAsItWas) {
  for (const ReadRefusal& c : kReadRefusals) {
    SCOPED_TRACE(c.name);
    // New files for each case, so one case's damage cannot reach the next. The inner block closes
    // the database before the file is changed.
    ListFiles files;
    {
      auto db = files.Open();
      ASSERT_TRUE(db);
      ASSERT_EQ(kFirstRecord, AddConnection(db.get(), "Home", "10.0.0.1", 5000));
    }
    if (c.wide) {
      Poke64(files.DataPath(), kFirstRecord + c.offset, c.value);
    } else {
      Poke32(files.DataPath(), kFirstRecord + c.offset, static_cast<uint32_t>(c.value));
    }
    // Opened directly and not through ListFiles, whose open also mends the index, so that Read
    // itself meets the damaged record.
    vqIndexedDatabase db;
    DbKey prototype;
    ASSERT_EQ(vqDatabaseError::kNoError,
              db.Open(files.DataPath().c_str(), files.IndexPath().c_str(), prototype, 11, false,
                      true, 0, 1, 'E', 'E'));
    DbRecord record(&db, 9);
    FillWithOldValues(&record);
    record.SetAddress(77);
    // A refused read must leave the count, the fields and the address alone. The address is
    // checked separately, because == does not look at it.
    DbRecord before;
    ASSERT_EQ(1, before.CopyFrom(record, false));
    EXPECT_EQ(c.code, record.Read(kFirstRecord));
    EXPECT_EQ(c.code, db.DataError());
    EXPECT_TRUE(record == before);
    EXPECT_EQ(77u, record.Address());
  }
}

TEST(ListRecordRead, RefusesFreedBlocksAndAddressesOutsideTheRecords) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  AddConnection(db.get(), "Home", "10.0.0.1", 5000);
  ConnectionRecord home(db.get());
  // Delete finds its record by name, so the address and port can be left blank.
  home.Set("Home", "", 0, nullptr);
  ASSERT_EQ(1, home.Delete());
  DbRecord record(db.get(), 9);
  EXPECT_EQ(vqDatabaseError::kDeletedBlock, record.Read(kFirstRecord));
  // Address 12 lies in the file header, and the next one lies past the end of the file. The last
  // is inside a block but 4 bytes off its data address, which gives an error of its own.
  EXPECT_EQ(vqDatabaseError::kBadObjectAddress, record.Read(12));
  EXPECT_EQ(vqDatabaseError::kBadObjectAddress, record.Read(kFirstRecord + 100000));
  EXPECT_EQ(vqDatabaseError::kSynchronization, record.Read(kFirstRecord + 4));
}

TEST(ListRecordRead, AStoredEmptyFieldEmptiesTheFieldRead) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  const uint64_t home = AddConnection(db.get(), "Home", "10.0.0.1", 5000);
  DbRecord record(db.get(), 9);
  FillWithOldValues(&record);
  ASSERT_EQ(1, record.ReadAt(home));
  EXPECT_EQ(home, record.Address());
  EXPECT_EQ(9u, record.FieldCount());
  EXPECT_STREQ("Home", reinterpret_cast<const char*>(record.Field(0)));
  EXPECT_EQ(4u, record.FieldLength(2));
  // These fields held text before the read, so a length of 0 shows that stored empty fields are
  // applied and not skipped.
  for (uint32_t i = 3; i < 9; ++i) EXPECT_EQ(0u, record.FieldLength(i)) << i;
}

TEST(ListRecordFields, CountLimitsCopiesAndComparisons) {
  DbRecord record;
  EXPECT_EQ(0u, record.FieldCount());
  EXPECT_EQ(nullptr, record.Field(0));
  // A count is forced into the range 1 to 255: 0 becomes 1 and 300 becomes 255. The index equal to
  // the count is the first outside, and Field gives null for it.
  const struct {
    uint32_t asked;
    uint32_t held;
  } counts[] = {{0, 1}, {300, 255}, {9, 9}, {255, 255}};
  for (const auto& c : counts) {
    EXPECT_EQ(1, record.SetFieldCount(c.asked));
    EXPECT_EQ(c.held, record.FieldCount()) << c.asked;
    EXPECT_EQ(nullptr, record.Field(c.held));
  }
  // A smaller count keeps the array; the fields left out are emptied, not brought back later.
  ASSERT_EQ(1, record.SetField(5, "five", 4));
  ASSERT_EQ(1, record.SetFieldCount(2));
  ASSERT_EQ(1, record.SetFieldCount(9));
  EXPECT_EQ(0u, record.FieldLength(5));

  // Order goes by the first field alone, while equality looks at all of them. Two records with the
  // same name and different addresses are therefore neither less nor greater, yet unequal.
  ConnectionRecord a;
  ConnectionRecord b;
  a.Set("Alpha", "10.0.0.1", 1, nullptr);
  b.Set("Beta", "10.0.0.1", 1, nullptr);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(a != b);
  b.Set("Alpha", "10.0.0.2", 1, nullptr);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(a > b);
  EXPECT_TRUE(a != b) << "a differing later field makes records unequal";

  // The second argument of CopyFrom says whether the address is taken along: with false the copy
  // keeps its 5, with true it takes 99. The address plays no part in ==.
  DbRecord copy;
  copy.SetAddress(5);
  a.SetAddress(99);
  ASSERT_EQ(1, copy.CopyFrom(a, false));
  EXPECT_TRUE(copy == a);
  EXPECT_EQ(5u, copy.Address());
  ASSERT_EQ(1, copy.CopyFrom(a, true));
  EXPECT_EQ(99u, copy.Address());
  ASSERT_EQ(1, copy.SetFieldCount(8));
  EXPECT_TRUE(copy != a) << "another field count";
}

TEST(ListRecordWrite, RewritesAddressAndPortInPlaceAndNothingElse) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  const uint64_t home = AddConnection(db.get(), "Home", "10.0.0.1", 5000);
  AddConnection(db.get(), "Work", "10.0.0.9", 6000);
  ASSERT_EQ(vqDatabaseError::kNoError, db->Flush());
  const std::vector<uint8_t> before = ReadBytes(files.DataPath());

  ConnectionRecord changed(db.get());
  // The name differs from the stored one in case only. That still counts as the same record, and
  // the stored spelling must stay.
  changed.Set("home", "192.168.1.20", 7001, nullptr);
  ASSERT_EQ(1, changed.WriteFields(home));
  ASSERT_EQ(vqDatabaseError::kNoError, db->Flush());
  const std::vector<uint8_t> after = ReadBytes(files.DataPath());
  ASSERT_EQ(before.size(), after.size());
  // Start of field 1: 20 bytes of tag, own address and count, then 260 for the name. The bytes
  // allowed to change are the 256 of the address text and the next 8, the port's length and value.
  const size_t field1 = home + 20 + 260;
  for (size_t i = 0; i < after.size(); ++i) {
    if (i >= field1 + 4 && i < field1 + 4 + 256 + 8) continue;  // address and port bytes
    if (i < 86) continue;                                        // the file header
    ASSERT_EQ(before[i], after[i]) << "byte " << i << " changed";
  }
  DbRecord stored(db.get(), 9);
  ASSERT_EQ(1, stored.ReadAt(home));
  EXPECT_STREQ("Home", reinterpret_cast<const char*>(stored.Field(0)));
  EXPECT_STREQ("192.168.1.20", reinterpret_cast<const char*>(stored.Field(1)));
  ConnectionRecord port(db.get());
  // Copied into a ConnectionRecord because GetPort belongs to that type and stored is a plain
  // DbRecord.
  port.CopyFrom(stored, false);
  EXPECT_EQ(7001, port.GetPort());
}

struct WriteRefusal {
  const char* name;
  // Always called with a ConnectionRecord, which is what makes the downcast in the first case
  // valid.
  std::function<void(DbRecord*)> shape;  // turns a record for "Home" into one that must be refused
};

TEST(ListRecordWrite, RefusesARecordOfAnotherShapeAndWritesNothing) {
  const WriteRefusal refusals[] = {
      {"a key field the stored record lacks",
       [](DbRecord* r) { static_cast<ConnectionRecord*>(r)->Set("Home", "10.0.0.2", 1, "k"); }},
      {"another field count", [](DbRecord* r) { r->SetFieldCount(8); }},
      {"a shorter address", [](DbRecord* r) { r->SetField(1, "10.0.0.2", 8); }},
      {"another name", [](DbRecord* r) { r->SetField(0, "Elsewhere", 10); }},
  };
  for (const WriteRefusal& c : refusals) {
    SCOPED_TRACE(c.name);
    ListFiles files;
    auto db = files.Open();
    ASSERT_TRUE(db);
    const uint64_t home = AddConnection(db.get(), "Home", "10.0.0.1", 5000);
    AddConnection(db.get(), "Work", "10.0.0.9", 6000);
    ASSERT_EQ(vqDatabaseError::kNoError, db->Flush());
    // Both files are compared whole afterwards, so a refused write may not touch even a header or
    // an index entry.
    const std::vector<uint8_t> data = ReadBytes(files.DataPath());
    const std::vector<uint8_t> index = ReadBytes(files.IndexPath());
    ConnectionRecord record(db.get());
    record.Set("Home", "10.0.0.2", 1, nullptr);
    c.shape(&record);
    EXPECT_EQ(0, record.WriteFields(home));
    EXPECT_EQ(data, ReadBytes(files.DataPath()));
    EXPECT_EQ(index, ReadBytes(files.IndexPath()));
  }
}

TEST(ListRecordWrite, RefusesAStoredRecordWithAKeyField) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  // The reverse of the key case above: here the stored record has a 256-byte key field and the new
  // one has none. Writing in place cannot change a field's length, so this is refused too.
  const uint64_t home = AddConnection(db.get(), "Home", "10.0.0.1", 5000, "stored key");
  ASSERT_EQ(vqDatabaseError::kNoError, db->Flush());
  const std::vector<uint8_t> data = ReadBytes(files.DataPath());
  ConnectionRecord record(db.get());
  record.Set("Home", "10.0.0.2", 1, nullptr);
  EXPECT_EQ(0, record.WriteFields(home));
  EXPECT_EQ(data, ReadBytes(files.DataPath()));
}

TEST(ListRecordAdd, ADuplicateNameLeavesNoSecondRecordBehind) {
  ListFiles files;
  auto db = files.Open();
  ASSERT_TRUE(db);
  AddConnection(db.get(), "Home", "10.0.0.1", 5000);
  ConnectionRecord again(db.get());
  // Differs from the stored name only in case, which is enough to be a duplicate.
  again.Set("HOME", "10.0.0.2", 1, nullptr);
  EXPECT_EQ(vqDatabaseError::kDuplicateEntry, again.Add());
  ASSERT_EQ(vqDatabaseError::kNoError, db->Flush());
  RawList list = ReadRawList(files.DataPath(), files.IndexPath());
  EXPECT_EQ(1u, list.records.size());
  ExpectAgreement(list);
  // The refused record's block went back to the freed chain and is the next one handed out.
  const uint64_t next = AddConnection(db.get(), "Next", "10.0.0.3", 3);
  // Home's block is 592 bytes long, so this is the address just after it, the same space the
  // refused record had taken.
  EXPECT_EQ(kFirstRecord + 592, next);
}

TEST(ListRecordDelete, AKeyNamingAnotherRecordIsDroppedWithoutFreeingThatRecord) {
  ListFiles files;
  {
    auto db = files.Open();
    ASSERT_TRUE(db);
    AddConnection(db.get(), "Alpha", "10.0.0.1", 1);
    AddConnection(db.get(), "Beta", "10.0.0.2", 2);
  }
  // The index's first key (Alpha) is made to name Beta's record.
  const std::vector<uint8_t> index = ReadBytes(files.IndexPath());
  const uint64_t root = Get64(index, 86 + 20);
  // Beta was added second, so its data address is one 592-byte block after the first. From now on
  // the keys of both Alpha and Beta lead to Beta's record.
  Poke64(files.IndexPath(), root + 12 + 8 + 256, kFirstRecord + 592);
  {
    vqIndexedDatabase db;
    DbKey prototype;
    ASSERT_EQ(vqDatabaseError::kNoError,
              db.Open(files.DataPath().c_str(), files.IndexPath().c_str(), prototype, 11, true,
                      true, 0, 1, 'E', 'E'));
    vqCaseSensitiveNames = 0;
    ConnectionRecord alpha(&db);
    alpha.Set("Alpha", "", 0, nullptr);
    // The name in the record reached does not match the key, so Delete reports failure and frees
    // nothing, but it still drops the misleading key. Beta must then be both found and readable.
    EXPECT_EQ(0, alpha.Delete());
    EXPECT_EQ(0, alpha.Find()) << "the stale key is gone";
    ConnectionRecord beta(&db);
    beta.Set("Beta", "", 0, nullptr);
    ASSERT_EQ(1, beta.Find());
    EXPECT_EQ(1, beta.Reload());
  }
  // Alpha's record was never freed: the next open finds it unindexed and indexes it again.
  auto db = files.Open();
  ASSERT_TRUE(db);
  // Read from the raw files, so the check does not rest on the database code that did the mending.
  RawList list = ReadRawList(files.DataPath(), files.IndexPath());
  ExpectAgreement(list);
  ASSERT_NE(nullptr, list.Find("Alpha"));
  EXPECT_EQ("10.0.0.1", list.Find("Alpha")->Text(1));
  EXPECT_EQ("10.0.0.2", list.Find("Beta")->Text(1));
}

TEST(ConnectionRecordPort, OnlyAFourBytePortFieldIsAPort) {
  // The bytes 1, 2, 3, 4 read lowest first give 0x04030201. A field of 3 or 5 bytes is not padded
  // or cut to fit; it counts as no port.
  const struct {
    uint32_t length;
    int port;
  } cases[] = {{0, kNoPort}, {3, kNoPort}, {4, 0x04030201}, {5, kNoPort}};
  for (const auto& c : cases) {
    ConnectionRecord record;
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(1, record.SetField(kConnectionPort, bytes, c.length));
    EXPECT_EQ(c.port, record.GetPort()) << c.length;
  }
  ConnectionRecord record;
  record.Set("n", "a", -7, nullptr);
  // Negative values come back unchanged, so the four bytes are read as a signed number.
  EXPECT_EQ(-7, record.GetPort());
  DbRecord one(nullptr, 1);
  ConnectionRecord copy;
  copy.CopyFrom(one, false);
  EXPECT_EQ(kNoPort, copy.GetPort()) << "a record of one field has no port";
}

TEST(ListRecordText, LongTextsAreCutAtAWholeCharacter) {
  const std::string e2 = "\xC3\xA9";             // é, 2 bytes
  const std::string e3 = "\xE2\x82\xAC";         // €, 3 bytes
  const std::string e4 = "\xF0\x9F\x94\x91";     // a 4-byte character
  // A text field has 256 bytes, the last kept for the terminator, so at most 255 bytes of text
  // stay. 253 letters and a 2-byte character fit exactly; with 254 the character would end at 256,
  // so it is dropped whole. Likewise 253 + 3 and 252 + 4 are both one byte too many.
  const struct {
    std::string text;
    size_t kept;
  } cases[] = {
      {std::string(255, 'a'), 255},
      {std::string(300, 'a'), 255},
      {std::string(253, 'a') + e2, 255},
      {std::string(254, 'a') + e2, 254},
      {std::string(253, 'a') + e3, 253},
      {std::string(252, 'a') + e4 + "tail", 252},
      {std::string(300, '\x80'), 255},  // not UTF-8: cut at 255 bytes
      {e4 + std::string(300, '\x80'), 255},
      {"", 0},
  };
  for (const auto& c : cases) {
    RecipientRecord record;
    record.Set(c.text.c_str(), c.text.c_str());
    EXPECT_EQ(c.kept, std::strlen(record.Nickname())) << c.text.size();
    EXPECT_EQ(c.text.substr(0, c.kept), std::string(record.MailAddress()));
    // The field is 256 bytes long however short the text, even when it is empty; in-place
    // rewriting relies on lengths that do not vary with the text.
    EXPECT_EQ(256u, record.FieldLength(kRecipientNickname));
    EXPECT_EQ(0, std::memcmp(record.Field(kRecipientNickname), record.Nickname(), 256));
  }
}

TEST(ListRecordText, TheKeyFieldHoldsOnlyAKeyGivenThisTime) {
  ConnectionRecord record;
  record.Set("Home", "10.0.0.1", 5000, "secret");
  EXPECT_EQ(256u, record.FieldLength(kConnectionKey));
  // The key adds 256 to the 556 bytes of a record without one; its four-byte length was already
  // counted for the empty field.
  EXPECT_EQ(812u, record.StoredSize());
  // The same record object is set again, so a key kept from the first call would show in the
  // length and in the stored size.
  record.Set("Home", "10.0.0.1", 5000, nullptr);
  EXPECT_EQ(0u, record.FieldLength(kConnectionKey));
  EXPECT_EQ(556u, record.StoredSize());
}

}  // namespace
