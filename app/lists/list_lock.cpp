/*
 * Keeps users of one stored list in step through a lock and a counter kept in the lock file. A
 * change takes the lock, catches up with the files, then raises the counter before writing.
 * Catching up falls back to a full refresh when the lock is not held or the counter is unreadable.
 */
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

vqDatabaseError CatchUpWithStoredList(const FileLock& lock, vqIndexedDatabase& database) {
  uint64_t stamp = 0;
  if (lock.Held() && lock.ReadStamp(&stamp)) return database.RefreshUnlessStamped(stamp);
  return database.Refresh();
}

bool AnnounceListChange(FileLock& lock, uint64_t* newStamp) {
  uint64_t stamp = 0;
  // With a stored stamp of 7 this writes 8 and hands back 8; on failure *newStamp is left alone.
  if (!lock.ReadStamp(&stamp) || !lock.WriteStamp(stamp + 1)) return false;
  *newStamp = stamp + 1;
  return true;
}

void NoteStoredListOpened(FileLock& lock, vqIndexedDatabase& database) {
  uint64_t stamp = 0;
  if (lock.Held() && AnnounceListChange(lock, &stamp)) database.NoteStamp(stamp);
}
