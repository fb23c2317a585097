#include "app/lists/list_lock.h"

#include <string>

#include "support/database/indexed_database.h"

FileLockResult LockStoredList(FileLock& lock, const char* dataName, FileLockMode mode) {
  if (dataName == nullptr || dataName[0] == '\0') return FileLockResult::kFailed;
  const std::string name = std::string(dataName) + kListLockSuffix;
  return lock.Lock(name.c_str(), mode, true, kListLockWaitMs);
}

FileLockResult LockStoredList(FileLock& lock, const vqIndexedDatabase& database,
                              FileLockMode mode) {
  const vqDatabase* data = database.DataFile();
  if (data == nullptr) return FileLockResult::kFailed;
  return LockStoredList(lock, data->Name(), mode);
}
