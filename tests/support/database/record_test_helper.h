// A stored record for the indexed-database tests, and rebuilding an index from the records of a
// data file as the program does when its index is flagged.
#pragma once

#include <string>

#include "btree_test_helper.h"
#include "support/database/db_record.h"
#include "support/database/indexed_database.h"

// A record of a name (the key) and a body. Stored form: the 16-byte object header {tag -1,
// own data address}, then u32 name length, the 16 name bytes, u32 body length, the body.
class TestRecord : public DbRecordBase {
 public:
  explicit TestRecord(vqIndexedDatabase* db, std::string name = "", std::string body = "")
      : DbRecordBase(db), name_(std::move(name)), body_(std::move(body)) {}

  vqDatabaseError Read(uint64_t address) override;
  vqDatabaseError Add() override;
  int Find() override;
  int Delete() override;
  uint32_t StoredSize() const override {
    return 4 + TestKey::kNameSize + 4 + static_cast<uint32_t>(body_.size());
  }

  const std::string& name() const { return name_; }
  const std::string& body() const { return body_; }
  void set(const std::string& name, const std::string& body) {
    name_ = name;
    body_ = body;
  }

 private:
  std::string name_;
  std::string body_;
};

// True when the live block at data address `address` of `db`'s data file holds the record of
// `name` (any case).
bool HoldsRecordOf(vqIndexedDatabase* db, uint64_t address, const std::string& name);

// Replaces index 0 of `db` (open, writable, with its data file) by a new index file of `order`
// holding a key for every live TestRecord of the data file, found by scanning its blocks (a name
// stored in two records is indexed once).
// Returns 0 or the first code met; clears the needs-rebuild flag on success.
vqDatabaseError RebuildTestIndex(vqIndexedDatabase* db, const std::string& indexName, int order);
