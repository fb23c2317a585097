// Shared helpers of the database tests: result checks that print the code's text and a read
// counter (scratch folders, whole-file bytes, little-endian pokes and the pwrite fault seam
// FailWritesAfter come from tests/common).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/database/database_errors.h"
#include "tests/common/fail_writes.h"
#include "tests/common/file_bytes.h"
#include "tests/common/scratch_folder.h"

// Prints the code's text when a database result is not what was expected.
#define EXPECT_DB(expected, actual)                                                  \
  do {                                                                               \
    const vqDatabaseError dbExpected_ = (expected);                                  \
    const vqDatabaseError dbActual_ = (actual);                                      \
    EXPECT_EQ(dbExpected_, dbActual_) << vqDatabaseErrorText(dbActual_);             \
  } while (0)
#define ASSERT_DB_OK(actual)                                                         \
  do {                                                                               \
    const vqDatabaseError dbActual_ = (actual);                                      \
    ASSERT_EQ(vqDatabaseError::kNoError, dbActual_) << vqDatabaseErrorText(dbActual_); \
  } while (0)

// While alive, counts the positional reads of every file. Not thread-safe; tests only.
class CountReads {
 public:
  CountReads();
  ~CountReads();
  CountReads(const CountReads&) = delete;
  CountReads& operator=(const CountReads&) = delete;
  int Count() const;
};
