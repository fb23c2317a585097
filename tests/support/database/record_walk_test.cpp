// A walk over the keys that reads each key's record, while another object changes the files
// between two steps: after a refresh each step gives the key a search from the root gives, and
// the record as it is stored now, also where the change left every header as it was.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "btree_test_helper.h"
#include "db_test_helper.h"
#include "record_test_helper.h"

namespace {

using RecordModel = std::map<std::string, std::string, CaseInsensitiveLess>;

constexpr int kRecordOrder = 5;

std::string RecordName(int i) { return "r" + std::to_string(1000 + i); }
// Bodies all of one length: a record deleted and one added take the same block again.
std::string Body(int version, int i) {
  return "body " + std::to_string(10 + version % 90) + " of " + std::to_string(1000 + i);
}

vqDatabaseError OpenRecordDb(vqIndexedDatabase* db, const std::string& data, const std::string& index,
                       bool writable) {
  TestKey prototype;
  return db->Open(data.c_str(), index.c_str(), prototype, kRecordOrder, writable, true, 100, 1, 'E',
                  'E');
}

// The stored record's body rewritten in place: no block, key or header changes.
void RewriteBody(vqIndexedDatabase* db, const std::string& name, const std::string& body) {
  TestRecord record(db, name);
  ASSERT_EQ(1, record.Find());
  ASSERT_EQ(1, record.Reload());
  ASSERT_EQ(body.size(), record.body().size());
  const uint64_t bodyAt = record.Address() + 16 + 4 + TestKey::kNameSize + 4;
  ASSERT_DB_OK(db->DataFile()->Write(body.data(), body.size(), bodyAt));
}

TEST(RecordWalk, ARefreshingWalkSeesAnotherObjectsChangesToKeysAndRecords) {
  ScratchFolder dir;
  const std::string data = dir.File("walk.ihd");
  const std::string index = dir.File("walk.ihx");
  vqIndexedDatabase writer;
  ASSERT_DB_OK(OpenRecordDb(&writer, data, index, true));
  RecordModel model;
  for (int i = 0; i < 300; i += 3) {
    TestRecord record(&writer, RecordName(i), Body(0, i));
    ASSERT_DB_OK(record.Add());
    model.emplace(RecordName(i), Body(0, i));
  }
  vqIndexedDatabase reader;
  ASSERT_DB_OK(OpenRecordDb(&reader, data, index, false));
  vqBtree* tree = reader.GetIndex(0);
  ASSERT_NE(nullptr, tree);
  TestKey cursor;
  TestKey work;
  ASSERT_EQ(1, tree->First(&cursor, false));
  int steps = 0;
  int version = 0;
  for (bool more = true; more; ++steps) {
    const std::string from = cursor.Name();
    // The record the step returned, as stored now.
    TestRecord record(&reader);
    ASSERT_EQ(1, record.ReadAt(cursor.Payload())) << from;
    EXPECT_EQ(from, record.name());
    EXPECT_EQ(model.at(from), record.body()) << from;
    // The writer changes what lies ahead: a body rewritten in place, the next record taken away
    // and another put in its block, a key added just after the cursor.
    const int at = std::stoi(from.substr(1)) - 1000;
    auto next = model.upper_bound(from);
    ++version;
    switch (steps % 3) {
      case 0:
        if (next != model.end()) {
          const int i = std::stoi(next->first.substr(1)) - 1000;
          ASSERT_NO_FATAL_FAILURE(RewriteBody(&writer, next->first, Body(version, i)));
          next->second = Body(version, i);
        }
        break;
      case 1:
        if (next != model.end() && model.count(RecordName(at + 1)) == 0) {
          TestRecord gone(&writer, next->first);
          ASSERT_EQ(1, gone.Delete());
          model.erase(next);
          TestRecord added(&writer, RecordName(at + 1), Body(version, at + 1));
          ASSERT_DB_OK(added.Add());
          model.emplace(RecordName(at + 1), Body(version, at + 1));
        }
        break;
      default:
        if (model.count(RecordName(at + 2)) == 0) {
          TestRecord added(&writer, RecordName(at + 2), Body(version, at + 2));
          ASSERT_DB_OK(added.Add());
          model.emplace(RecordName(at + 2), Body(version, at + 2));
        }
        break;
    }
    ASSERT_DB_OK(reader.Refresh());
    more = tree->Next(&cursor, &work, true) == 1;
    ASSERT_DB_OK(tree->LastError());
    const auto expected = model.upper_bound(from);
    ASSERT_EQ(expected != model.end(), more) << "after " << from;
    if (more) {
      ASSERT_EQ(expected->first, cursor.Name()) << "after " << from;
    }
  }
  EXPECT_GT(steps, 100);
}

}  // namespace
